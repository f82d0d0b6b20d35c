"""The record of a finished case (case.json in its folder): what it was, how
it ended and its figures. A case whose record matches its configuration and
ended with the program's own verdict is not run again."""

import json
import os
import socket
import time
from pathlib import Path

from .program_run import (CONFIG_FILE, EXIT_NOT_CONVERGED, EXIT_OK, EXIT_REFUSED, RESULT_FILES, STDERR_FILE,
                          SUMMARY_FILE, TRANSCRIPT_FILE, remove_temporaries)
from .run_record import configuration_values
from .summary_record import SummaryRecordError, iteration_counts, real
from .analyses import record_moments

RECORD_FILE = "case.json"

OK, NOT_CONVERGED, REFUSED, FAILED = "ok", "not converged", "refused", "failed"
# The program's own answer: running the same configuration again gives it again. A failure (a
# crash, a full disk, a lost machine, the time limit) may not recur, so it is run again.
FINAL = (OK, NOT_CONVERGED, REFUSED)

# Everything a run of a case leaves in its folder.
_CASE_FILES = (*RESULT_FILES, SUMMARY_FILE, TRANSCRIPT_FILE, STDERR_FILE, RECORD_FILE, RECORD_FILE + ".tmp",
               CONFIG_FILE)


def _status(run):
    if run.outcome.timed_out:
        return FAILED
    if run.exit_status == EXIT_OK:
        if run.summary is None:
            return FAILED
        return OK if run.summary.get("converged") is True else NOT_CONVERGED
    return {EXIT_NOT_CONVERGED: NOT_CONVERGED, EXIT_REFUSED: REFUSED}.get(run.exit_status, FAILED)


def _iterations(summary):
    """The count of the last loop, the one whose end ends the solve (as the comparison table counts)."""
    try:
        counts = iteration_counts(summary.get("loops"))
    except SummaryRecordError:
        return None
    return None if counts is None else counts.final


def _first(*values):
    return next((v for v in values if v is not None), None)


def new_record(case, status, reason, exit_status=None, summary=None, outcome=None, threads=None):
    summary = summary or {}
    return {
        "case": case.name, "program": case.program, "varied": case.varied, "identity": case.identity(),
        "status": status, "reason": reason, "exit_status": exit_status,
        "converged": summary.get("converged") is True,
        "iterations": _iterations(summary),
        "threads": threads,
        "elapsed_seconds": _first(real(summary, "elapsed_seconds", strict=False), outcome and outcome.wall_seconds),
        "cpu_seconds": _first(real(summary, "cpu_seconds", strict=False), outcome and outcome.cpu_seconds),
        "peak_memory_mb": outcome.peak_memory_kb / 1024 if outcome and outcome.peak_memory_kb else None,
        "mean_log10_euler": real(summary, "mean_euler_error", strict=False),
        "max_log10_euler": real(summary, "max_euler_error", strict=False),
        "moments": record_moments(summary),
        "configuration": configuration_values(summary.get("configuration") or case.keys),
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
    return new_record(case, status, reason, run.exit_status, run.summary, run.outcome, run.threads)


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


def _number_or_none(value):
    return value is None or (isinstance(value, (int, float)) and not isinstance(value, bool))


# What a whole record holds, as new_record writes it (threads, added later, may be absent).
_RECORD_TYPES = {"case": lambda v: isinstance(v, str), "program": lambda v: isinstance(v, str),
                 "varied": lambda v: isinstance(v, dict), "reason": lambda v: isinstance(v, str),
                 "converged": lambda v: isinstance(v, bool), "configuration": lambda v: isinstance(v, dict),
                 "loops": lambda v: isinstance(v, list),
                 **{key: _number_or_none for key in ("iterations", "elapsed_seconds", "cpu_seconds", "peak_memory_mb",
                                                     "mean_log10_euler", "max_log10_euler")}}


def is_whole(record):
    """Whether a record holds every entry, each of its kind (not one cut short or edited)."""
    return all(key in record and whole(record[key]) for key, whole in _RECORD_TYPES.items()) and \
        _number_or_none(record.get("threads"))


def finished_record(folder, case):
    """The record of `case` when it already ran to the program's own verdict;
    None (the case runs again) for any other, or for a record not whole."""
    record = read_record(folder)
    if record is None or record.get("status") not in FINAL or not is_whole(record):
        return None
    # Compared through JSON, as the record stores it.
    if record.get("identity") != json.loads(json.dumps(case.identity())):
        return None
    return record


def clear_folder(folder):
    """Removes what an earlier run of the case left, so that what is there comes from the next."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for name in _CASE_FILES:
        (folder / name).unlink(missing_ok=True)
    remove_temporaries(folder)
