"""The configuration keys the programs take, and configuration files in the
TOML form their --config option reads."""

import difflib
import json
import math
import tomllib

import numpy as np

from .suite_tools import run_record

PROGRAM_NAMES = ("vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor")

# Each key as the programs' --help lists it: name, meaning, default, range. The
# programs' own key registry decides; the tests hold this copy to it.
KEY_TABLE = (
    ("beta", "discount factor", "0.98960000276565552", "0 < beta < 1"),
    ("alpha", "capital share of output", "0.40000000596046448", "0 < alpha < 1"),
    ("delta", "depreciation rate", "0.019600000232458115", "0 < delta <= 1"),
    ("theta", "weight of consumption in utility (labor model)", "0.35699999332427979", "0 < theta < 1"),
    ("tau", "relative risk aversion (1: log utility)", "2.0", "tau > 0"),
    ("rho", "persistence of log productivity", "0.94999998807907104", "-1 < rho < 1"),
    ("sigma", "standard deviation of the productivity innovation", "0.0070000002160668373", "sigma > 0"),
    ("tauchen_width", "half-width of the shock grid in standard deviations", "3.0", "tauchen_width > 0"),
    ("nz", "number of productivity states", "41", "2 <= nz <= 10000"),
    ("nk", "number of capital grid points", "1000", "10 <= nk <= 1000000"),
    ("grid_coverage", "the grid spans k_ss times 1 -+ grid_coverage", "0.25", "0 < grid_coverage < 1"),
    ("tolerance", "convergence tolerance of every solver loop", "9.9999999747524271e-07", "tolerance > 0"),
    ("newton_tolerance", "step tolerance of the Newton solves", "1.0000000116860974e-07", "newton_tolerance > 0"),
    ("sim_length", "periods of the simulated path", "50000", "1 <= sim_length <= 2147483647"),
    ("max_iterations", "cap on the iterations of each solver loop", "none (no cap)", "max_iterations >= 1"),
    ("payoff_memory_mb", "memory in MB for the stored period payoffs of the labor programs", "256",
     "0 <= payoff_memory_mb <= 1048576"),
    ("seed", "seed of the simulated path's generator", "none (from the time of day)", "1 <= seed <= 2147483646"),
    ("precision", '"single": real keys rounded to single precision and widened, as the defaults are', '"single"',
     '"single" or "double"'),
    ("output_format", "the result files: text tables, solution.h5, or both", '"text"', '"text", "hdf5" or "both"'),
)

CONFIG_KEYS = tuple(name for name, *_ in KEY_TABLE)


class ConfigKeyError(ValueError):
    """A configuration key the programs do not know, or a value no TOML key can hold."""


def nearest_name(name, names):
    """The known name closest to `name`, for the message, or None."""
    close = difflib.get_close_matches(name, names, n=1, cutoff=0.5)
    return close[0] if close else None


def unknown_name_message(kind, name, names):
    hint = nearest_name(name, names)
    return f"unknown {kind} '{name}'" + (f" (did you mean '{hint}'?)" if hint else "")


def check_key_names(keys):
    """Refuses a key the programs do not know before anything runs."""
    for name in keys:
        if name not in CONFIG_KEYS:
            raise ConfigKeyError(unknown_name_message("configuration key", name, CONFIG_KEYS))


def is_scalar(value):
    return isinstance(value, (bool, int, float, str))


def plain_value(value):
    """A value as Python's own type: a numpy number (np.int64(100), np.float32(0.95)),
    boolean or string, or an array of no dimension, is the number it holds."""
    if isinstance(value, (np.generic, np.ndarray)) and np.ndim(value) == 0:
        return value.item()
    return value


def run_keys(keys):
    """The keys a run is given: plain values, and no key whose value is None (no
    value: the program's default), as a recorded configuration holds them."""
    values = run_record.configuration_values({name: plain_value(value) for name, value in keys.items()})
    return {name: value for name, value in values.items() if value is not None}


def toml_value(value):
    """One value in TOML: reals in the shortest form that reads back to the same double."""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, int):
        return str(value)
    if isinstance(value, float):
        if math.isnan(value):
            return "nan"
        if math.isinf(value):
            return "inf" if value > 0 else "-inf"
        text = repr(value)
        # TOML needs a fraction or an exponent to read a real as one.
        return text if any(c in text for c in ".en") else text + ".0"
    if isinstance(value, str):
        # JSON's escapes are TOML's basic-string escapes.
        return json.dumps(value, ensure_ascii=False)
    raise ConfigKeyError(f"a configuration value must be a number, a string or a boolean, not {value!r} "
                         f"(a {type(value).__name__})")


def config_text(keys):
    """A configuration file of `keys`, one `key = value` line each, in their order."""
    lines = []
    for name, value in keys.items():
        try:
            lines.append(f"{name} = {toml_value(value)}\n")
        except ConfigKeyError as e:
            raise ConfigKeyError(f"key '{name}': {e}") from None
    return "".join(lines)


def keys_help():
    """The keys as help(solve) lists them, one paragraph each."""
    return "\n".join(f"    {name}: {meaning}; default {default}; {limits}"
                     for name, meaning, default, limits in KEY_TABLE)


def read_config_file(path):
    """The keys of a configuration file (tomllib's message names line and column)."""
    with open(path, "rb") as f:
        return tomllib.load(f)
