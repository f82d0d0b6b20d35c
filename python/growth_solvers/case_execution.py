"""Running one case: in its own folder (locally), or in a scratch folder of a
Dask worker whose files travel back with the record (no shared file system
needed)."""

import fcntl
import shutil
import tempfile
import threading
import time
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
        record = new_record(case, FAILED, str(e), threads=threads)
    else:
        run = run_in_folder(executable, case.program, folder, case.keys, threads, timeout, stop)
        if run.outcome.interrupted:
            return None
        record = record_of_run(case, run)
    write_record(folder, record)
    return record


# The stop requests of the batches of cases this worker process runs. The
# runner, interrupted, sets its batch's on every worker (Client.run): a
# cancelled task does not stop the thread that runs it, so the case's own
# program is killed, and a case of the batch that starts later does not run.
_BATCH_STOPS = {}
_BATCH_LOCK = threading.Lock()


def batch_stop(batch):
    with _BATCH_LOCK:
        return _BATCH_STOPS.setdefault(batch, threading.Event())


def stop_batch(batch):
    batch_stop(batch).set()


# A worker's scratch folder of one case; it holds its owner's lock while the
# case runs. A folder whose lock is free lost its worker (killed), and the next
# case on the machine removes it.
_SCRATCH_PREFIX = "growth_case_"
_OWNER_FILE = ".owner"
# A folder without its lock file yet may be one being made this moment.
_UNOWNED_SECONDS = 600


def _abandoned(folder):
    try:
        with open(folder / _OWNER_FILE, "rb") as owner:
            try:
                fcntl.flock(owner, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                return False
            return True
    except FileNotFoundError:
        try:
            return time.time() - folder.stat().st_mtime > _UNOWNED_SECONDS
        except OSError:
            return False


def remove_abandoned_scratch(root=None):
    """Removes the scratch folders of cases whose workers were killed."""
    root = Path(root or tempfile.gettempdir())
    try:
        candidates = [p for p in root.iterdir() if p.name.startswith(_SCRATCH_PREFIX) and p.is_dir()]
    except OSError:
        return
    for folder in candidates:
        if _abandoned(folder):
            shutil.rmtree(folder, ignore_errors=True)


def execute_case_remotely(case, bin_dir=None, threads=None, timeout=None, batch=None):
    """The task a Dask worker runs: the record and the files the case wrote
    (None and none when its batch was stopped)."""
    stop = batch_stop(batch) if batch else None
    if stop is not None and stop.is_set():
        return None, {}
    remove_abandoned_scratch()
    scratch = Path(tempfile.mkdtemp(prefix=f"{_SCRATCH_PREFIX}{case.name}_"))
    try:
        with open(scratch / _OWNER_FILE, "wb") as owner:
            fcntl.flock(owner, fcntl.LOCK_EX)
            record = execute_case(case, scratch, bin_dir, threads, timeout, stop)
            if record is None:
                return None, {}
            files = {p.name: p.read_bytes() for p in sorted(scratch.iterdir())
                     if p.is_file() and p.name != _OWNER_FILE}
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
