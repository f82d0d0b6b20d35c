"""Study files: the programs, and configuration keys each given one value
(fixed) or a list of values (varied); the cases are the programs times the
product of the varied values."""

import itertools
import re
import tomllib
from dataclasses import dataclass, field
from pathlib import Path

from .keys import CONFIG_KEYS, PROGRAM_NAMES, absolute_shock_file, is_scalar, toml_value, unknown_name_message

# Without a seed of its own a study still draws the same simulated path every run.
DEFAULT_SEED = 1

_TOP_LEVEL = ("name", "programs", "timeout", "keys")
_SAFE_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._-]*$")


class StudyError(ValueError):
    """A study file that cannot be run as written."""


@dataclass(frozen=True)
class Case:
    name: str  # its folder under the study's folder
    program: str
    varied: dict  # the varied keys' values of this case, in the study's order
    keys: dict  # the whole configuration the program gets

    def identity(self):
        """What makes two runs the same case."""
        return {"program": self.program, "configuration": self.keys}


@dataclass
class Study:
    name: str
    path: Path
    programs: list
    fixed: dict
    varied: dict  # key -> list of values
    timeout: float = None  # seconds per case
    cases: list = field(default_factory=list)


def _value_text(value):
    text = value if isinstance(value, str) else toml_value(value)
    return re.sub(r"[^A-Za-z0-9.+_-]", "_", text)


def _case_name(program, varied):
    return "-".join([program, *(f"{key}{_value_text(value)}" for key, value in varied.items())])


def _check_values(key, values):
    if not values:
        raise StudyError(f"keys.{key}: an empty list of values")
    for value in values:
        if not is_scalar(value):
            raise StudyError(f"keys.{key}: {value!r} is not a number, a string or a boolean")
    if len({toml_value(v) for v in values}) != len(values):
        raise StudyError(f"keys.{key}: a value is listed twice")


def _split_keys(keys):
    fixed, varied = {}, {}
    for key, value in keys.items():
        if key not in CONFIG_KEYS:
            raise StudyError("keys: " + unknown_name_message("configuration key", key, CONFIG_KEYS))
        if isinstance(value, list):
            _check_values(key, value)
            varied[key] = value
        else:
            _check_values(key, [value])
            fixed[key] = value
    fixed.setdefault("seed", DEFAULT_SEED)
    return fixed, varied


def _programs(record):
    programs = record.get("programs")
    if not isinstance(programs, list) or not programs:
        raise StudyError("programs: a list of one or more of " + ", ".join(PROGRAM_NAMES))
    for program in programs:
        if program not in PROGRAM_NAMES:
            raise StudyError("programs: " + unknown_name_message("program", str(program), PROGRAM_NAMES))
    if len(set(programs)) != len(programs):
        raise StudyError("programs: a program is listed twice")
    return programs


def expand_cases(programs, fixed, varied):
    cases = []
    for program in programs:
        for values in itertools.product(*varied.values()):
            case_varied = dict(zip(varied, values))
            keys = {**fixed, **case_varied}
            cases.append(Case(_case_name(program, case_varied), program, case_varied, keys))
    names = [c.name for c in cases]
    if len(set(names)) != len(names):
        raise StudyError("two cases would share a folder name: give values that differ once written out")
    return cases


def read_study(path):
    path = Path(path)
    try:
        with open(path, "rb") as f:
            record = tomllib.load(f)
    except OSError as e:
        raise StudyError(f"{path}: {e.strerror}") from None
    except tomllib.TOMLDecodeError as e:
        raise StudyError(f"{path}: {e}") from None
    try:
        for key in record:
            if key not in _TOP_LEVEL:
                raise StudyError(unknown_name_message("entry", key, _TOP_LEVEL))
        name = record.get("name", path.stem)
        if not isinstance(name, str) or not _SAFE_NAME.match(name):
            raise StudyError(f"name: '{name}' is not a folder name (letters, digits, '.', '_', '-')")
        timeout = record.get("timeout")
        if timeout is not None and (isinstance(timeout, bool) or not isinstance(timeout, (int, float))
                                    or timeout <= 0):
            raise StudyError("timeout: a positive number of seconds")
        keys = record.get("keys", {})
        if not isinstance(keys, dict):
            raise StudyError("keys: a table of configuration keys")
        keys = absolute_shock_file(keys, path.parent)
        programs = _programs(record)
        fixed, varied = _split_keys(keys)
    except StudyError as e:
        raise StudyError(f"{path}: {e}") from None
    study = Study(name, path, programs, fixed, varied, timeout)
    study.cases = expand_cases(programs, fixed, varied)
    return study
