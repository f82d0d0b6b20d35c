"""The record of a finished case (case.json in its folder): what it was, how
it ended and its figures. A case whose record matches its configuration and
ended with the program's own verdict is not run again."""

import json
import os
import socket
import time
from pathlib import Path

from .program_run import (CONFIG_FILE, EXIT_NOT_CONVERGED, EXIT_OK, EXIT_REFUSED, STDERR_FILE, SUMMARY_FILE,
                          TRANSCRIPT_FILE)
from .analyses import record_moments
from .solution import HDF5_FILE

RECORD_FILE = "case.json"

OK, NOT_CONVERGED, REFUSED, FAILED = "ok", "not converged", "refused", "failed"
# The program's own answer: running the same configuration again gives it again. A failure (a
# crash, a full disk, a lost machine, the time limit) may not recur, so it is run again.
FINAL = (OK, NOT_CONVERGED, REFUSED)

_RESULT_FILES = ("value.txt", "g_k.txt", "g_c.txt", "g_l.txt", "euler_errors.txt", "grid_k.txt", "Tauchen.txt",
                 "transition.txt", "moments.txt", "irf.txt", "distribution.txt", HDF5_FILE, SUMMARY_FILE,
                 TRANSCRIPT_FILE, STDERR_FILE, RECORD_FILE)


def _status(run):
    if run.outcome.timed_out:
        return FAILED
    if run.exit_status == EXIT_OK:
        if run.summary is None:
            return FAILED
        return OK if run.summary.get("converged") is True else NOT_CONVERGED
    return {EXIT_NOT_CONVERGED: NOT_CONVERGED, EXIT_REFUSED: REFUSED}.get(run.exit_status, FAILED)


def _iterations(summary):
    """The count of the last loop, the one whose end ends the solve (as summarize.py counts)."""
    loops = summary.get("loops") if summary else None
    if isinstance(loops, list) and loops and isinstance(loops[-1], dict):
        count = loops[-1].get("iterations")
        return count if isinstance(count, int) and not isinstance(count, bool) else None
    return None


def _real(summary, key):
    value = summary.get(key) if summary else None
    return float(value) if isinstance(value, (int, float)) and not isinstance(value, bool) else None


def _first(*values):
    return next((v for v in values if v is not None), None)


def new_record(case, status, reason, exit_status=None, summary=None, outcome=None):
    summary = summary or {}
    return {
        "case": case.name, "program": case.program, "varied": case.varied, "identity": case.identity(),
        "status": status, "reason": reason, "exit_status": exit_status,
        "converged": summary.get("converged") is True,
        "iterations": _iterations(summary),
        "elapsed_seconds": _first(_real(summary, "elapsed_seconds"), outcome and outcome.wall_seconds),
        "cpu_seconds": _first(_real(summary, "cpu_seconds"), outcome and outcome.cpu_seconds),
        "peak_memory_mb": outcome.peak_memory_kb / 1024 if outcome and outcome.peak_memory_kb else None,
        "mean_log10_euler": _real(summary, "mean_euler_error"),
        "max_log10_euler": _real(summary, "max_euler_error"),
        "moments": record_moments(summary),
        "configuration": summary.get("configuration") or case.keys,
        "loops": summary.get("loops") or [],
        "host": socket.gethostname(),
        "finished": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()),
    }


def record_of_run(case, run):
    status = _status(run)
    if status == FAILED and run.exit_status == EXIT_OK and not run.outcome.timed_out:
        reason = "the program wrote no summary"
    else:
        reason = "" if status == OK else run.message
    return new_record(case, status, reason, run.exit_status, run.summary, run.outcome)


def write_record(folder, record):
    """Atomically, so that a reader finds the whole record or none."""
    path = Path(folder) / RECORD_FILE
    temporary = path.with_name(path.name + ".tmp")
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(record, f, indent=1)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temporary, path)


def read_record(folder):
    try:
        with open(Path(folder) / RECORD_FILE, encoding="utf-8") as f:
            record = json.load(f)
    except (OSError, ValueError):
        return None
    return record if isinstance(record, dict) else None


def finished_record(folder, case):
    """The record of `case` when it already ran to the program's own verdict."""
    record = read_record(folder)
    if record is None or record.get("status") not in FINAL:
        return None
    # Compared through JSON, as the record stores it.
    if record.get("identity") != json.loads(json.dumps(case.identity())):
        return None
    return record


def clear_folder(folder):
    """Removes what an earlier run of the case left, so that what is there comes from the next."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for name in (*_RESULT_FILES, CONFIG_FILE):
        (folder / name).unlink(missing_ok=True)
