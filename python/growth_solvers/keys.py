"""The configuration keys the programs take, and configuration files in the
TOML form their --config option reads."""

import difflib
import json
import math
import os
import tomllib
from pathlib import Path

import numpy as np

from .run_record import configuration_values
from .suite import PROGRAM_NAMES  # noqa: F401  (the study files take the programs from here)

# The programs' registry of keys as their --print-keys gives it (the tests hold
# this copy to it): name, kind, default (None: none), what none means, range
# and meaning.
def _registry():
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "config_keys.json"), encoding="utf-8") as f:
        return tuple(json.load(f))


KEY_REGISTRY = _registry()


def _default_text(key):
    default = key["default"]
    if default is None:
        return f"none ({key['none_means']})"
    if isinstance(default, bool):
        return "true" if default else "false"
    if isinstance(default, str):
        return f'"{default}"'
    return repr(default)


def _shortest_single(x):
    """The shortest decimal that single precision rounds to x's float, or None."""
    import struct
    as_float = struct.unpack("f", struct.pack("f", x))[0]
    if as_float != x:
        return None
    for digits in range(1, 10):
        text = f"{x:.{digits}g}"
        if struct.unpack("f", struct.pack("f", float(text)))[0] == as_float:
            return text
    return None


def _docs_default(key):
    default = key["default"]
    if default is None:
        return f"none ({key['none_means']})"
    if isinstance(default, bool):
        return "`true`" if default else "`false`"
    if isinstance(default, str):
        return f'`"{default}"`'
    if isinstance(default, float):
        short = _shortest_single(default)
        if short is None or float(short) == default:
            return f"{default:.17g}"
        return f"{short} ({default!r})"
    return str(default)


def markdown_key_table():
    """The table of keys of docs/model.md, from the registry."""
    rows = ["| key | default | range | meaning |", "|---|---|---|---|"]
    rows += [f"| `{k['name']}` | {_docs_default(k)} | {k['rule']} | {k['meaning']} |" for k in KEY_REGISTRY]
    return "\n".join(rows) + "\n"


# Each key as help(solve) lists it: name, meaning, default, range.
KEY_TABLE = tuple((k["name"], k["meaning"], _default_text(k), k["rule"]) for k in KEY_REGISTRY)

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
    values = configuration_values({name: plain_value(value) for name, value in keys.items()})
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
