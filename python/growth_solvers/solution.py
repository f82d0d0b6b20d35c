"""The solution of one run as numpy arrays, read from solution.h5 where h5py is
there and the file was written, from the text result files otherwise."""

from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from . import analyses
from .text_results import result_files

try:
    import h5py
except ImportError:  # the text files serve
    h5py = None

HDF5_FILE = "solution.h5"
TABLES = ("value", "g_k", "g_c", "g_l", "euler_errors")


@dataclass
class Solution:
    """Tables shaped (nk, nz): entry [i, j] at capital point grid[i] and shock
    state z[j]. `value` is as the program writes it (docs/result_files.md:
    the scaled form (1 - beta) V but in egm_nolabor); `g_l` is None without
    labor. `config` is the resolved configuration and `figures` the run's
    summary record."""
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

    @property
    def nk(self):
        return self.grid.shape[0]

    @property
    def nz(self):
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
    path = folder / f"{name}.txt"
    if not path.is_file():
        return None
    return np.array(result_files.read_table(str(path), rows).rows, dtype=float)


def _read_text(folder):
    grid = np.array(result_files.read_grid(str(folder / "grid_k.txt")), dtype=float)
    arrays = {name: _text_table(folder, name, len(grid)) for name in TABLES}
    arrays["grid"] = grid
    arrays["z"] = np.array(result_files.read_shock_states(str(folder / "Tauchen.txt")), dtype=float)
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
    elif (folder / "grid_k.txt").is_file():
        arrays, source = _read_text(folder), str(folder)
    elif hdf5.is_file():
        raise result_files.ResultFileError(f"{hdf5}: reading it needs h5py (Debian python3-h5py); "
                                           "output_format = \"text\" or \"both\" gives the text files")
    else:
        raise result_files.ResultFileError(f"{folder}: no result files")
    _check_shapes(arrays, source)
    summary = summary or {}
    mass = analyses.read_distribution_mass(folder, len(arrays["grid"]), len(arrays["z"])) \
        if summary.get("distribution") else None
    return Solution(program=program, config=dict(summary.get("configuration") or {}), figures=summary,
                    source=source, distribution_mass=mass, **arrays)
