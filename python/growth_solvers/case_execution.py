"""Running one case: in its own folder (locally), or in a scratch folder of a
Dask worker whose files travel back with the record (no shared file system
needed)."""

import shutil
import tempfile
from pathlib import Path

from .case_record import FAILED, RECORD_FILE, clear_folder, new_record, record_of_run, write_record
from .program_run import run_in_folder
from .programs import ProgramNotFound, find_program


def execute_case(case, folder, bin_dir=None, threads=None, timeout=None, stop=None):
    """Runs `case` in `folder` and returns its record, or None when `stop` ended
    it first (it has then no record and runs again next time)."""
    clear_folder(folder)
    try:
        executable = find_program(case.program, bin_dir)
    except ProgramNotFound as e:
        record = new_record(case, FAILED, str(e))
    else:
        run = run_in_folder(executable, case.program, folder, case.keys, threads, timeout, stop)
        if run.outcome.interrupted:
            return None
        record = record_of_run(case, run)
    write_record(folder, record)
    return record


def execute_case_remotely(case, bin_dir=None, threads=None, timeout=None):
    """The task a Dask worker runs: the record and the files the case wrote."""
    scratch = Path(tempfile.mkdtemp(prefix=f"growth_case_{case.name}_"))
    try:
        record = execute_case(case, scratch, bin_dir, threads, timeout)
        files = {p.name: p.read_bytes() for p in sorted(scratch.iterdir()) if p.is_file()}
        return record, files
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def store_remote_case(folder, record, files):
    """Writes a remote case's files into its folder, its record last."""
    clear_folder(folder)
    for name, data in files.items():
        if name != RECORD_FILE:
                (Path(folder) / Path(name).name).write_bytes(data)
    write_record(folder, record)
