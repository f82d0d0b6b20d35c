"""The growth-model solvers from Python: solve() runs one program and returns
its tables as arrays; run_study() runs a study of many cases, on this machine
or on a Dask cluster.

The names below are imported when first used, so that the readers of the
programs' files (result_files, transcript, summary_record, run_record) and the
comparison table import on a bare Python, without numpy."""

import importlib

# Each name the package offers, and the module that holds it.
_HOMES = {
    "DaskExecutor": "executors", "LocalExecutor": "executors",
    "CONFIG_KEYS": "keys", "ConfigKeyError": "keys", "PROGRAM_NAMES": "suite",
    "ProgramNotFound": "programs",
    "Solution": "solution",
    "ConfigurationRefused": "solving", "NotConverged": "solving", "SolveError": "solving", "solve": "solving",
    "StudyResult": "study", "run_study": "study",
    "StudyError": "study_file", "read_study": "study_file",
}

__all__ = sorted(_HOMES)


def __getattr__(name):
    home = _HOMES.get(name)
    if home is None:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    value = getattr(importlib.import_module(f".{home}", __name__), name)
    globals()[name] = value
    return value


def __dir__():
    return sorted(set(globals()) | set(_HOMES))
