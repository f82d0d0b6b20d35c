"""The solution of one run as numpy arrays, read from solution.h5 where h5py is
there and the file was written, from the text result files otherwise."""

from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

from .suite_tools import result_files, run_record

try:
    import h5py
except ImportError:  # the text files serve
    h5py = None

HDF5_FILE = "solution.h5"
TABLES = ("value", "g_k", "g_c", "g_l", "euler_errors")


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
    "nk": "capital points (property)",
    "nz": "shock states (property)",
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

    @property
    def nk(self):
        return self.grid.shape[0]

    @property
    def nz(self):
        return self.z.shape[0]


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
    if summary is None:
        summary, _ = run_record.read_run_record(str(folder))
    summary = summary or {}
    config = run_record.configuration_values(dict(summary.get("configuration") or {}))
    return Solution(program=program, config=config, figures=summary, source=source, **arrays)


Solution.__doc__ = f"""The tables of one run, shaped (nk, nz): entry [i, j] at capital point
grid[i] and shock state z[j] (docs/result_files.md). The fields:
{fields_help()}
"""
