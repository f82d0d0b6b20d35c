"""solve(): one program run with the given keys, its solution as arrays."""

import shutil
import tempfile
from pathlib import Path

from .keys import absolute_shock_file, check_key_names, read_config_file
from .program_run import EXIT_NOT_CONVERGED, EXIT_OK, EXIT_REFUSED, run_in_folder
from .programs import capabilities, find_program
from .solution import h5py, read_solution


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


def _merged_keys(config, keys):
    if config is None:
        merged = {}
    elif isinstance(config, dict):
        merged = absolute_shock_file(config)
    else:
        merged = absolute_shock_file(read_config_file(config), Path(config).parent)
    merged.update(absolute_shock_file(keys))
    check_key_names(merged)
    return merged


def solve(program, config=None, *, bin_dir=None, folder=None, threads=None, timeout=None, **keys):
    """Runs `program` (a name or a path) with the keys of `config` (a dict or a
    TOML file) overridden by `keys`, and returns its Solution.

    The run takes place in a private temporary folder, removed afterwards, or
    in `folder`, which keeps the files. Raises SolveError (ConfigurationRefused,
    NotConverged) with the program's message and exit status when the run
    gives no solution."""
    executable = find_program(program, bin_dir)
    name = Path(program).name
    if not capabilities(executable).configurable:
        raise SolveError(name, EXIT_REFUSED,
                         f"{executable} takes no --config, --output-dir and --summary (a build without run-time configuration)")
    merged = _merged_keys(config, keys)
    if "output_format" not in merged:
        merged["output_format"] = "hdf5" if h5py is not None and capabilities(executable).hdf5 else "text"
    private = folder is None
    where = Path(tempfile.mkdtemp(prefix=f"{name}_")) if private else Path(folder)
    try:
        run = run_in_folder(executable, name, where, merged, threads=threads, timeout=timeout)
        if run.exit_status != EXIT_OK or run.outcome.timed_out:
            raise _ERRORS.get(run.exit_status, SolveError)(name, run.exit_status, run.message, run.summary)
        if run.summary is None:
            raise SolveError(name, run.exit_status, "the program wrote no summary", None)
        return read_solution(where, name, run.summary)
    finally:
        if private:
            shutil.rmtree(where, ignore_errors=True)
