"""Reading the figures of a run from the JSON record a program writes with
--summary FILE (summary.json in a program's results folder).

The record holds the run's figures exactly (no fixed-width fields to overflow,
every iteration counted), so the summary prefers it to the transcript. Reals
that were not computed are null. Standard library only.
"""

import json

from suite import find_program
from transcript import RunFigures

SUMMARY = "summary.json"


class SummaryRecordError(ValueError):
    """A file that is not a run summary: the reader falls back to the transcript."""


def _real(record, key):
    value = record.get(key)
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise SummaryRecordError(f"'{key}' is not a number: {value!r}")
    return float(value)


def _iterations(loops):
    """The count the table shows: the last loop listed, the one whose end ends
    the solve (the stage loop of egm_labor, the only loop of the others)."""
    if not isinstance(loops, list) or not loops:
        return None
    last = loops[-1]
    if not isinstance(last, dict):
        raise SummaryRecordError("'loops' holds something other than loop records")
    count = last.get("iterations")
    if isinstance(count, bool) or not isinstance(count, int):
        raise SummaryRecordError(f"the iterations of loop '{last.get('loop', '?')}' are not a whole number")
    return str(count)


def _problem(record):
    """Why the run did not end well, or None."""
    status = record.get("exit_status", 0)
    converged = record.get("converged", True)
    if status == 0 and converged is True:
        return None
    message = str(record.get("message") or "").strip()
    if not message:
        message = "did not converge" if converged is not True else "unknown reason"
    return f"exit status {status}: {message}" if status != 0 else message


def read_summary(path, program_name):
    """The figures of one run and why it failed (None when it did not).

    Raises SummaryRecordError for a file that is not JSON, not a run summary,
    or the summary of another program (a file copied from elsewhere)."""
    try:
        with open(path, encoding="utf-8") as f:
            record = json.load(f)
    except (OSError, UnicodeDecodeError, json.JSONDecodeError) as error:
        raise SummaryRecordError(f"cannot be read: {error}") from None
    if not isinstance(record, dict) or "program" not in record:
        raise SummaryRecordError("not a run summary (no 'program')")
    folder_program, record_program = find_program(program_name), find_program(str(record["program"]))
    if folder_program is not None and record_program is not None and folder_program != record_program:
        raise SummaryRecordError(f"the summary of {record['program']}, not of {program_name}")

    figures = RunFigures()
    figures.elapsed_seconds = _real(record, "elapsed_seconds")
    figures.cpu_seconds = _real(record, "cpu_seconds")
    figures.mean_log10_euler_path = _real(record, "mean_euler_error")
    figures.max_log10_euler_grid = _real(record, "max_euler_error")
    figures.iterations = _iterations(record.get("loops"))
    problem = _problem(record)
    figures.completed = problem is None
    return figures, problem
