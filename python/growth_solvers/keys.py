"""The configuration keys the programs take, and configuration files in the
TOML form their --config option reads."""

import difflib
import json
import math
import tomllib
from pathlib import Path

PROGRAM_NAMES = ("vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor")

CONFIG_KEYS = ("beta", "alpha", "delta", "theta", "tau", "rho", "sigma", "tauchen_width", "nz", "nk",
               "grid_coverage", "tolerance", "newton_tolerance", "sim_length", "max_iterations", "payoff_memory_mb",
               "seed", "precision", "output_format", "shock_process", "shock_file", "moments", "moment_periods",
               "moment_burn_in", "hp_lambda", "irf_periods", "distribution")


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
    raise ConfigKeyError(f"a configuration value must be a number, a string or a boolean, not {value!r}")


def config_text(keys):
    """A configuration file of `keys`, one `key = value` line each."""
    return "".join(f"{name} = {toml_value(value)}\n" for name, value in keys.items())


def read_config_file(path):
    """The keys of a configuration file (tomllib's message names line and column)."""
    with open(path, "rb") as f:
        return tomllib.load(f)


def absolute_shock_file(keys, base=None):
    """The keys with shock_file (a name, or a study's list of names) absolute:
    a relative one is taken from `base` (the folder of the file that gave it)
    or the current folder, so that a run in a folder of its own reads the same
    chain."""
    def absolute(name):
        if not isinstance(name, str):
            return name
        path = Path(name).expanduser()
        if not path.is_absolute():
            path = (Path(base) if base is not None else Path.cwd()) / path
        return str(path.resolve())

    if "shock_file" not in keys:
        return dict(keys)
    value = keys["shock_file"]
    return {**keys, "shock_file": [absolute(v) for v in value] if isinstance(value, list) else absolute(value)}
