"""The record a run leaves beside its result files: summary.json (written
with --summary), else the root attributes of solution.h5, which hold the same
configuration and figures. The tools read a run's calibration from it rather
than assume the baseline's.

A key without a value (no iteration cap) is None; programs of earlier
versions wrote the words "none" and "time of day" there, read as None too.
Standard library only; solution.h5 is read where h5py is there.
"""

import math
import os

from .summary_record import SUMMARY_FILE, SummaryRecordError, read_record

HDF5_FILE = "solution.h5"

# Root attributes of solution.h5 that are figures of the run; the others are
# its configuration keys.
HDF5_FIGURES = ("program", "with_labor", "y_ss", "k_ss", "l_ss", "converged", "elapsed_seconds", "cpu_seconds",
                "mean_euler_error", "max_euler_error", "files", "exit_status", "message", "loops",
                "loop_iterations", "loop_converged", "loop_last_distance", "loop_tolerance")

# The words earlier programs recorded for a key that had no value.
_NO_VALUE_WORDS = {"max_iterations": "none", "seed": "time of day"}


class RunRecordError(ValueError):
    """A record that is there but cannot be read as one."""


def configuration_values(config):
    """The configuration with each key that has no value as None."""
    return {key: None if _NO_VALUE_WORDS.get(key) == value else value for key, value in config.items()}


def _summary_record(path):
    try:
        return read_record(path, needs="configuration")
    except SummaryRecordError as e:
        raise RunRecordError(f"{path}: {e}") from None


def _plain(value):
    """An attribute as summary.json holds it: numpy scalars and arrays as Python
    numbers and lists, byte strings as text."""
    if hasattr(value, "tolist"):
        value = value.tolist()
    if isinstance(value, list):
        return [_plain(v) for v in value]
    if isinstance(value, bytes):
        return value.decode("utf-8", errors="replace")
    return value


def _hdf5_record(path):
    try:
        import h5py
    except ImportError:
        return None
    try:
        with h5py.File(path, "r") as f:
            attributes = {name: _plain(f.attrs[name]) for name in f.attrs}
    except (OSError, ValueError) as e:
        raise RunRecordError(f"{path}: cannot be read: {e}") from None
    record = {name: attributes[name] for name in HDF5_FIGURES if name in attributes}
    record["configuration"] = {name: value for name, value in attributes.items() if name not in HDF5_FIGURES}
    return record


def read_run_record(folder):
    """(record, path) of the run in `folder`: summary.json, else solution.h5;
    (None, None) when the folder holds neither (or solution.h5 without h5py).
    Raises RunRecordError for a record that cannot be read."""
    for name, reader in ((SUMMARY_FILE, _summary_record), (HDF5_FILE, _hdf5_record)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            record = reader(path)
            if record is not None:
                record["configuration"] = configuration_values(record["configuration"])
                return record, path
    return None, None


def beta_of(record):
    """The discount factor the run used, as it records it, or None."""
    beta = (record or {}).get("configuration", {}).get("beta")
    if isinstance(beta, bool) or not isinstance(beta, (int, float)) or not (math.isfinite(beta) and 0 < beta < 1):
        return None
    return float(beta)
