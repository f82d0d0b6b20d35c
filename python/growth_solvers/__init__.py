"""The growth-model solvers from Python: solve() runs one program and returns
its tables as arrays; run_study() runs a study of many cases, on this machine
or on a Dask cluster."""

from .executors import DaskExecutor, LocalExecutor
from .keys import CONFIG_KEYS, PROGRAM_NAMES, ConfigKeyError
from .programs import ProgramNotFound
from .solution import Solution
from .solve import ConfigurationRefused, NotConverged, SolveError, solve
from .study import StudyResult, run_study
from .study_file import StudyError, read_study

__all__ = ["CONFIG_KEYS", "PROGRAM_NAMES", "ConfigKeyError", "ConfigurationRefused", "DaskExecutor",
           "LocalExecutor", "NotConverged", "ProgramNotFound", "Solution", "SolveError", "StudyError",
           "StudyResult", "read_study", "run_study", "solve"]
