"""The solution of one run as numpy arrays, read from solution.h5 where h5py is
there and the file was written, from the text result files otherwise; and a
program's folder of text result files as far as it goes, for the figures."""

import os
import warnings
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from . import analyses
from . import result_files, run_record
from .run_record import HDF5_FILE
from .suite import find_program
from .summary_record import real
from .transcript import TRANSCRIPT_FILE, read_transcript

try:
    import h5py
except ImportError:  # the text files serve
    h5py = None

TABLES = ("value", "g_k", "g_c", "g_l", "euler_errors")
GRID_FILE = "grid_k.txt"
SHOCKS_FILE = "Tauchen.txt"


# What each field of a Solution holds; help(solve) lists them.
FIELD_MEANINGS = {
    "program": "the program's name",
    "value": "the value function, as the program writes it: (1 - beta) V, but V in egm_nolabor",
    "g_k": "next period's capital",
    "g_c": "consumption",
    "g_l": "labor (None in the model without labor)",
    "euler_errors": "the signed Euler-equation errors",
    "grid": "the capital points, shape (nk,)",
    "z": "the shock states (log productivity), shape (nz,)",
    "transition": "entry [j, m] the probability of z[m] next after z[j], shape (nz, nz)",
    "config": "the configuration the run used, every key; None for a key without a value (no iteration "
              "cap): solve(program, s.config) runs it again",
    "figures": "the run's summary record: steady state, loops, times, Euler-error figures, files",
    "source": "the file or folder the arrays were read from",
    "distribution_mass": "the ergodic distribution's mass over (capital, shock), shape (nk, nz), where the run "
                         "computed it (key distribution), else None",
    "nk": "capital points (property)",
    "nz": "shock states (property)",
    "beta": "the discount factor of the run, from its configuration (property)",
    "mean_euler_error": "log10 mean |Euler error| on the simulated path, None where not computed (property)",
    "scaled_value()": "the value as (1 - beta) V, the form three of the programs write",
    "policy(name)": "a callable f(k, state) interpolating the table name (g_k, g_c, g_l, value) in capital",
    "moments": "the moments of the run's simulated path (key moments), else None (property)",
    "irf": "the impulse responses (key irf_periods), else None (property)",
    "distribution": "the ergodic distribution's figures and mass (key distribution), else None (property)",
}


def fields_help():
    return "\n".join(f"    {name}: {meaning}" for name, meaning in FIELD_MEANINGS.items())


@dataclass
class Solution:
    program: str
    value: np.ndarray
    g_k: np.ndarray
    g_c: np.ndarray
    g_l: np.ndarray
    euler_errors: np.ndarray
    grid: np.ndarray
    z: np.ndarray
    transition: np.ndarray
    config: dict = field(default_factory=dict)
    figures: dict = field(default_factory=dict)
    source: str = ""  # the file or folder the arrays were read from
    distribution_mass: np.ndarray = None  # (nk, nz): the ergodic distribution, when the run computed it

    def _tables(self):
        return [getattr(self, name) for name in TABLES]

    @property
    def folder(self):
        """The folder of the run's files."""
        return os.path.dirname(self.source) if os.path.basename(self.source) == HDF5_FILE else self.source

    @property
    def name(self):
        """The folder's name (egm_labor, or egm_labor_nk200 for a folder named so)."""
        return os.path.basename(os.path.normpath(self.folder))

    @property
    def model(self):
        """"labor" or "nolabor"; for a program not of the suite, as its tables show."""
        program = find_program(self.program)
        if program:
            return program.model
        return "labor" if self.g_l is not None else "nolabor"

    @property
    def method(self):
        """"vfi" or "egm"; "" for a program not of the suite."""
        program = find_program(self.program)
        return program.method if program else ""

    @property
    def value_scaled(self):
        """Whether value holds (1 - beta) V, the scaled Bellman form, rather than V."""
        program = find_program(self.program)
        return program.value_scaled if program else True

    @property
    def beta(self):
        return run_record.beta_of({"configuration": self.config})

    @property
    def mean_euler_error(self):
        return real(self.figures, "mean_euler_error", strict=False)

    def scaled_value(self):
        """The value as (1 - beta) V with the run's own beta; None where that is not known."""
        if self.value is None:
            return None
        if self.value_scaled:
            return self.value
        return None if self.beta is None else self.value * (1.0 - self.beta)

    @property
    def nk(self):
        return self.grid.shape[0]

    @property
    def nz(self):
        # A folder read for drawing may lack its shock states: its tables still tell.
        if self.z is None:
            return next((table.shape[1] for table in self._tables() if table is not None), 0)
        return self.z.shape[0]

    def policy(self, name):
        """The table `name` ("g_k", "g_c", "g_l" or "value") as a function
        f(k, state) of capital in a shock state (0-based), linear between grid
        points as the programs interpolate; vectorised over numpy arrays."""
        return analyses.policy_function(self, name)

    @property
    def moments(self):
        """The moments of the run's simulated path (key moments), or None."""
        return analyses.moments_of(self.figures)

    @property
    def irf(self):
        """The impulse responses (key irf_periods), each variable's an array, or None."""
        return analyses.irf_of(self.figures)

    @property
    def distribution(self):
        """The ergodic distribution's figures and its masses (key distribution), or None."""
        return analyses.distribution_of(self.figures, self.distribution_mass)


def _read_hdf5(path):
    with h5py.File(path, "r") as f:
        return {name: np.array(f[name][...], dtype=float) if name in f else None
                for name in (*TABLES, "grid", "z", "transition")}


def _text_table(folder, name, rows):
    path = os.path.join(folder, f"{name}.txt")
    if not os.path.isfile(path):
        return None
    return np.array(result_files.read_table(path, rows).rows, dtype=float)


def _read_text(folder):
    grid = np.array(result_files.read_grid(os.path.join(folder, GRID_FILE)), dtype=float)
    arrays = {name: _text_table(folder, name, len(grid)) for name in TABLES}
    arrays["grid"] = grid
    arrays["z"] = np.array(result_files.read_shock_states(os.path.join(folder, SHOCKS_FILE)), dtype=float)
    arrays["transition"] = _text_table(folder, "transition", len(arrays["z"]))
    return arrays


def _check_shapes(arrays, source):
    for axis in ("grid", "z"):
        if arrays[axis] is None:
            raise result_files.ResultFileError(f"{source}: no '{axis}'")
    nk, nz = arrays["grid"].shape[0], arrays["z"].shape[0]
    for name in TABLES:
        table = arrays[name]
        if name != "g_l" and table is None:
            raise result_files.ResultFileError(f"{source}: no table '{name}'")
        if table is not None and table.shape != (nk, nz):
            raise result_files.ResultFileError(
                f"{source}: '{name}' is {table.shape[0]} x {table.shape[1]}, not nk x nz = {nk} x {nz}")
    if arrays["transition"] is None or arrays["transition"].shape != (nz, nz):
        raise result_files.ResultFileError(f"{source}: the transition matrix is not nz x nz = {nz} x {nz}")


def read_solution(folder, program, summary=None):
    """The solution in `folder`; raises ResultFileError when its files are incomplete."""
    folder = Path(folder)
    hdf5 = folder / HDF5_FILE
    if h5py is not None and hdf5.is_file():
        arrays, source = _read_hdf5(hdf5), str(hdf5)
    elif (folder / GRID_FILE).is_file():
        arrays, source = _read_text(str(folder)), str(folder)
    elif hdf5.is_file():
        raise result_files.ResultFileError(f"{hdf5}: reading it needs h5py (Debian python3-h5py); "
                                           "output_format = \"text\" or \"both\" gives the text files")
    else:
        raise result_files.ResultFileError(f"{folder}: no result files")
    _check_shapes(arrays, source)
    if summary is None:
        summary, _ = run_record.read_run_record(str(folder))
    summary = summary or {}
    config = run_record.configuration_values(dict(summary.get("configuration") or {}))
    mass = analyses.read_distribution_mass(folder, len(arrays["grid"]), len(arrays["z"])) \
        if summary.get("distribution") else None
    return Solution(program=program, config=config, figures=summary, source=source, distribution_mass=mass,
                    **arrays)


def is_result_folder(path):
    """Whether `path` holds a program's text result files (its grid)."""
    return os.path.isfile(os.path.join(path, GRID_FILE))


def _folder_record(folder):
    """The run's own record (summary.json or solution.h5), or None with a warning."""
    try:
        record, _ = run_record.read_run_record(folder)
    except run_record.RunRecordError as e:
        warnings.warn(f"{e}; the run's calibration is not known")
        return None
    return record


def _folder_shocks(folder, widths):
    """The shock states of Tauchen.txt; None, with a warning where it is there, when they cannot serve."""
    tauchen = os.path.join(folder, SHOCKS_FILE)
    if not os.path.isfile(tauchen):
        return None
    try:
        z = np.array(result_files.read_shock_states(tauchen), dtype=float)
    except (result_files.ResultFileError, ValueError) as e:
        warnings.warn(f"{tauchen}: {e}; shocks are labelled by index")
        return None
    if widths and len(z) != next(iter(widths)):
        warnings.warn(f"{tauchen}: {len(z)} states, but the tables have {next(iter(widths))}")
        return None
    return z


def read_result_folder(folder):
    """The text result files of a program's folder as far as they go: what a
    run left, to draw. A table not there is None, shock states that cannot be
    read are None with a warning, and no transition matrix is read. The
    program is the one its record names, else the one the folder's name
    stands for (egm_labor_nk200: egm_labor), else the folder's name; a
    record without the mean Euler error takes its transcript's. Raises
    ResultFileError for a grid or a table that cannot be read, or tables of
    different widths."""
    folder = os.fspath(folder)
    name = os.path.basename(os.path.normpath(folder))
    record = _folder_record(folder)
    grid = np.array(result_files.read_grid(os.path.join(folder, GRID_FILE)), dtype=float)
    tables = {t: _text_table(folder, t, len(grid)) for t in TABLES}
    widths = {t.shape[1] for t in tables.values() if t is not None}
    if len(widths) > 1:
        raise result_files.ResultFileError(
            f"{folder}: tables with different numbers of shock states {sorted(widths)}")
    recorded = find_program(str(record["program"])) if record and "program" in record else None
    program = recorded or find_program(name)
    program_name = program.name if program else name
    figures = dict(record or {})
    transcript = os.path.join(folder, TRANSCRIPT_FILE)
    if real(figures, "mean_euler_error", strict=False) is None and os.path.isfile(transcript):
        figures["mean_euler_error"] = read_transcript(transcript, program_name).mean_log10_euler_path
    return Solution(program=program_name, grid=grid, z=_folder_shocks(folder, widths), transition=None,
                    config=dict((record or {}).get("configuration") or {}), figures=figures, source=folder,
                    **tables)


Solution.__doc__ = f"""The tables of one run, shaped (nk, nz): entry [i, j] at capital point
grid[i] and shock state z[j] (docs/result_files.md). The fields:
{fields_help()}
"""
