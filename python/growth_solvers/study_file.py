"""Study files: the programs, and configuration keys each given one value
(fixed) or a list of values (varied), and optionally a list of cases each
giving its own keys (random draws of a calibration, say); the cases are the
programs times the product of the varied values times the listed cases."""

import itertools
import re
import tomllib
from dataclasses import dataclass, field
from pathlib import Path

from .keys import CONFIG_KEYS, PROGRAM_NAMES, config_text, is_scalar, toml_value, unknown_name_message

# Without a seed of its own a study still draws the same simulated path every run.
DEFAULT_SEED = 1

_TOP_LEVEL = ("name", "programs", "timeout", "keys", "cases")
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
    varied: dict  # key -> list of values (of a listed cases' key: each case's value, in order)
    timeout: float = None  # seconds per case
    cases: list = field(default_factory=list)
    listed: list = field(default_factory=list)  # the [[cases]] tables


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


def _listed_cases(record, fixed, varied):
    """The [[cases]] tables: each a table of keys with one value each, none of
    them also given in [keys]."""
    listed = record.get("cases", [])
    if not isinstance(listed, list) or not all(isinstance(case, dict) for case in listed):
        raise StudyError("cases: a list of tables of configuration keys ([[cases]])")
    for number, case in enumerate(listed, 1):
        if not case:
            raise StudyError(f"cases[{number}]: a case without keys")
        for key, value in case.items():
            where = f"cases[{number}].{key}"
            if key not in CONFIG_KEYS:
                raise StudyError(f"cases[{number}]: " + unknown_name_message("configuration key", key, CONFIG_KEYS))
            if not is_scalar(value):
                raise StudyError(f"{where}: {value!r} is not a number, a string or a boolean")
            if key in varied or (key in fixed and not (key == "seed" and key not in record.get("keys", {}))):
                raise StudyError(f"{where}: the key is also given in [keys]")
    if len({config_text(dict(sorted(case.items()))) for case in listed}) != len(listed):
        raise StudyError("cases: a case is listed twice")
    return listed


def _listed_columns(listed):
    """The listed cases' keys, in the order they first appear, with each case's value."""
    keys = []
    for case in listed:
        keys.extend(key for key in case if key not in keys)
    return {key: [case.get(key) for case in listed] for key in keys}


def expand_cases(programs, fixed, varied, listed=()):
    width = len(str(len(listed)))
    # Every listed case has every listed key as a column, empty where it does not set it.
    columns = list(_listed_columns(listed))
    cases = []
    for program in programs:
        for values in itertools.product(*varied.values()):
            case_varied = dict(zip(varied, values))
            base = _case_name(program, case_varied)
            if not listed:
                cases.append(Case(base, program, case_varied, {**fixed, **case_varied}))
            for number, own in enumerate(listed, 1):
                own_columns = {key: own.get(key) for key in columns}
                cases.append(Case(f"{base}-case{number:0{width}d}", program, {**case_varied, **own_columns},
                                  {**fixed, **case_varied, **own}))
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
        programs = _programs(record)
        fixed, varied = _split_keys(keys)
        listed = _listed_cases(record, fixed, varied)
    except StudyError as e:
        raise StudyError(f"{path}: {e}") from None
    study = Study(name, path, programs, fixed, {**varied, **_listed_columns(listed)}, timeout, listed=listed)
    study.cases = expand_cases(programs, fixed, varied, listed)
    return study
