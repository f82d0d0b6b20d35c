"""solve(): one program run with the given keys, its solution as arrays."""

import re
import shutil
import tempfile
from pathlib import Path

from .keys import ConfigKeyError, absolute_shock_file, check_key_names, keys_help, read_config_file, run_keys, toml_value
from .program_run import CONFIG_FILE, EXIT_NOT_CONVERGED, EXIT_OK, EXIT_REFUSED, remove_stale_results, run_in_folder
from .programs import capabilities, find_program
from .solution import fields_help, h5py, read_solution


class SolveError(RuntimeError):
    """A run that ended without a solution: the program's message and exit status."""

    def __init__(self, program, exit_status, message, summary=None):
        super().__init__(f"{program} (exit status {exit_status}): {message}")
        self.program = program
        self.exit_status = exit_status
        self.message = message
        self.summary = summary


class ConfigurationRefused(SolveError):
    """The program refused an option or a key (exit status 2)."""


class NotConverged(SolveError):
    """A solver loop stopped without converging (exit status 3)."""


_ERRORS = {EXIT_REFUSED: ConfigurationRefused, EXIT_NOT_CONVERGED: NotConverged}


def _file_places(path, keys):
    """FILE:LINE of each key of a configuration file, FILE where the line is not found."""
    origins = {key: str(path) for key in keys}
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = re.match(r"\s*([A-Za-z0-9_]+)\s*=", line)
            if match and match.group(1) in keys:
                origins[match.group(1)] = f"{path}:{number}"
    return origins


def _merged_keys(config, keys):
    """The keys of the run, and where each came from (as the user wrote it)."""
    if config is None:
        given, origins = {}, {}
    elif isinstance(config, dict):
        given = absolute_shock_file(config)
        origins = {key: f"config[{key!r}] = {value!r}" for key, value in config.items()}
    else:
        given = absolute_shock_file(read_config_file(config), Path(config).parent)
        origins = _file_places(config, given)
    given.update(absolute_shock_file(keys))
    origins.update({key: f"{key}={value!r}" for key, value in keys.items()})
    check_key_names(given)
    return run_keys(given), origins


# The place the program names in its message: the configuration file it was given.
_PLACE = re.compile(re.escape(CONFIG_FILE) + r":(\d+):\d+: ")


def _as_given(message, merged, origins):
    """The program's message with the key named as the caller gave it: the file
    it read is solve()'s own, one key a line in the order of `merged`."""
    lines = list(merged)

    def given(match):
        line = int(match.group(1))
        if not 1 <= line <= len(lines):
            return ""
        name = lines[line - 1]
        return f"{origins.get(name, f'{name} = {merged[name]!r}')}: "
    return _PLACE.sub(given, message)


def solve(program, config=None, *, bin_dir=None, folder=None, threads=None, timeout=None, **keys):
    executable = find_program(program, bin_dir)
    name = Path(program).name
    if not capabilities(executable).configurable:
        raise SolveError(name, EXIT_REFUSED,
                         f"{executable} takes no --config, --output-dir and --summary "
                         "(a build without run-time configuration)")
    merged, origins = _merged_keys(config, keys)
    for key, value in merged.items():
        try:
            toml_value(value)
        except ConfigKeyError as e:
            raise ConfigKeyError(f"{origins[key]}: {e}") from None
    if "output_format" not in merged:
        merged["output_format"] = "hdf5" if h5py is not None and capabilities(executable).hdf5 else "text"
    private = folder is None
    where = Path(tempfile.mkdtemp(prefix=f"{name}_")) if private else Path(folder)
    try:
        run = run_in_folder(executable, name, where, merged, threads=threads, timeout=timeout)
        if run.exit_status != EXIT_OK or run.outcome.timed_out:
            raise _ERRORS.get(run.exit_status, SolveError)(name, run.exit_status,
                                                           _as_given(run.message, merged, origins), run.summary)
        if run.summary is None:
            raise SolveError(name, run.exit_status, "the program wrote no summary", None)
        written = run.summary.get("files")
        if isinstance(written, list):
            # What an earlier run into the folder left is not this run's solution.
            remove_stale_results(where, written)
        return read_solution(where, name, run.summary)
    finally:
        if private:
            shutil.rmtree(where, ignore_errors=True)


solve.__doc__ = f"""Runs `program` (a name or a path) with the keys of `config` (a dict
or a TOML file) overridden by the keyword arguments, and returns its Solution.

    s = solve("egm_labor", nk=200, nz=7, beta=0.95)
    again = solve("egm_labor", s.config)      # the same run

A key given as None, or left out, takes the program's default (but
output_format: "hdf5", read without rounding, where h5py is there and the
build writes it); numpy numbers are numbers. The run takes place in a private temporary folder, removed
afterwards, or in `folder`, which keeps the files (and keeps no result file
of an earlier run there that this one did not write). `bin_dir` is the folder of
the programs (default: GROWTH_SOLVERS_BIN, the installation, the source
tree's builds, PATH); `threads` the threads of the OpenMP build; `timeout`
seconds before the run is stopped.

Raises ConfigKeyError for a key the programs do not know, and SolveError
(ConfigurationRefused, exit status 2; NotConverged, exit status 3) with the
program's message and exit status when the run gives no solution.

The keys (name: meaning; default; range):
{keys_help()}

The Solution's fields:
{fields_help()}
"""
