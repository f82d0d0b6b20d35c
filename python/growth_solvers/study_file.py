"""Study files: the programs, and configuration keys each given one value
(fixed) or a list of values (varied), and optionally a list of cases each
giving its own keys (random draws of a calibration, say); the cases are the
programs times the product of the varied values times the listed cases."""

import itertools
import math
import re
import tomllib
from dataclasses import dataclass, field
from pathlib import Path

from .keys import CONFIG_KEYS, PROGRAM_NAMES, absolute_shock_file, config_text, is_scalar, toml_value, unknown_name_message

# Without a seed of its own a study still draws the same simulated path every run.
DEFAULT_SEED = 1

_TOP_LEVEL = ("name", "programs", "timeout", "threads", "keys", "cases")
_SAFE_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9._-]*$")

# Limits that keep a study runnable: every case a folder whose name fits a file
# system's (255 bytes), a string no longer than the programs' words, and cases
# that one runner lists and tables in seconds.
MAX_NAME = 100
MAX_CASE_NAME = 200
MAX_STRING = 64
MAX_CASES = 10_000


class StudyError(ValueError):
    """A study file that cannot be run as written."""


@dataclass(frozen=True)
class Case:
    name: str  # its folder under the study's folder
    program: str
    varied: dict  # the varied keys' values of this case, in the study's order
    keys: dict  # the whole configuration the program gets
    threads: int = None  # the threads the study file gives each case; None: the runner decides

    def identity(self):
        """What makes two runs the same case."""
        identity = {"program": self.program, "configuration": self.keys}
        if self.threads is not None:
            identity["threads"] = self.threads
        return identity


@dataclass
class Study:
    name: str
    path: Path
    programs: list
    fixed: dict
    varied: dict  # key -> list of values (of a listed cases' key: each case's value, in order)
    timeout: float = None  # seconds per case
    threads: int = None  # threads per case, when the study file gives them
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
        if isinstance(value, str) and len(value) > MAX_STRING:
            raise StudyError(f"keys.{key}: a string of {len(value)} characters; at most {MAX_STRING}")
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
    if len(listed) > MAX_CASES:
        raise StudyError(f"cases: {len(listed):,} listed cases; at most {MAX_CASES:,} in one study")
    for number, case in enumerate(listed, 1):
        if not case:
            raise StudyError(f"cases[{number}]: a case without keys")
        for key, value in case.items():
            where = f"cases[{number}].{key}"
            if key not in CONFIG_KEYS:
                raise StudyError(f"cases[{number}]: " + unknown_name_message("configuration key", key, CONFIG_KEYS))
            if not is_scalar(value):
                raise StudyError(f"{where}: {value!r} is not a number, a string or a boolean")
            if isinstance(value, str) and len(value) > MAX_STRING:
                raise StudyError(f"{where}: a string of {len(value)} characters; at most {MAX_STRING}")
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


def _check_size(programs, varied, listed=()):
    """Refuses a study too large to run, before its cases are listed."""
    count = len(programs) * math.prod(len(values) for values in varied.values()) * max(1, len(listed))
    if count > MAX_CASES:
        product = "the programs times the product of the varied values" + (" times the listed cases" if listed else "")
        raise StudyError(f"{count:,} cases ({product}); at most {MAX_CASES:,} in one study")
    # The longest folder name takes the longest program and each key's longest value.
    longest = max(len(p) for p in programs) + sum(
        1 + len(key) + max(len(_value_text(v)) for v in values) for key, values in varied.items())
    if listed:
        longest += len("-case") + len(str(len(listed)))
    if longest > MAX_CASE_NAME:
        raise StudyError(f"a case's folder name (its program and varied values) would be {longest} characters; "
                         f"at most {MAX_CASE_NAME}: give shorter values or vary fewer keys")


def expand_cases(programs, fixed, varied, threads=None, listed=()):
    _check_size(programs, varied, listed)
    width = len(str(len(listed)))
    # Every listed case has every listed key as a column, empty where it does not set it.
    columns = list(_listed_columns(listed))
    cases = []
    for program in programs:
        for values in itertools.product(*varied.values()):
            case_varied = dict(zip(varied, values))
            base = _case_name(program, case_varied)
            if not listed:
                cases.append(Case(base, program, case_varied, {**fixed, **case_varied}, threads))
            for number, own in enumerate(listed, 1):
                own_columns = {key: own.get(key) for key in columns}
                cases.append(Case(f"{base}-case{number:0{width}d}", program, {**case_varied, **own_columns},
                                  {**fixed, **case_varied, **own}, threads))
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
        if not isinstance(name, str) or not _SAFE_NAME.match(name) or len(name) > MAX_NAME:
            raise StudyError(f"name: '{str(name)[:MAX_NAME]}' is not a folder name (letters, digits, '.', '_', '-'; "
                             f"at most {MAX_NAME})")
        timeout = record.get("timeout")
        if timeout is not None and (isinstance(timeout, bool) or not isinstance(timeout, (int, float))
                                    or not (math.isfinite(timeout) and timeout > 0)):
            raise StudyError("timeout: a positive, finite number of seconds")
        threads = record.get("threads")
        if threads is not None and (isinstance(threads, bool) or not isinstance(threads, int) or threads < 1):
            raise StudyError("threads: a whole number of threads per case, at least 1")
        keys = record.get("keys", {})
        if not isinstance(keys, dict):
            raise StudyError("keys: a table of configuration keys")
        keys = absolute_shock_file(keys, path.parent)
        programs = _programs(record)
        fixed, varied = _split_keys(keys)
        listed = _listed_cases(record, fixed, varied)
        study = Study(name, path, programs, fixed, {**varied, **_listed_columns(listed)}, timeout, threads,
                      listed=listed)
        study.cases = expand_cases(programs, fixed, varied, threads, listed)
    except StudyError as e:
        raise StudyError(f"{path}: {e}") from None
    return study
