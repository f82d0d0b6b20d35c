"""The run summary a program writes with --summary FILE (summary.json in a
program's folder): the one reader of the file, and the iterations of its loops
each under the name of what it counts.

The record holds the run's figures exactly (no fixed-width fields to overflow,
every iteration counted), so the comparison table prefers it to the
transcript. Reals that were not computed are null. Standard library only.
"""

import json
from dataclasses import dataclass

from .suite import find_program
from .transcript import RunFigures

SUMMARY_FILE = "summary.json"

# The loops the programs record, by the names they give them.
VALUE_ITERATION = "value iteration"  # vfi_nolabor and vfi_labor: one sweep an iteration
EGM_ITERATION = "endogenous-grid iteration"  # egm_nolabor
FIXED_LABOR_STAGE = "fixed-labor stage"  # egm_labor's first stage
EGM_STAGE = "endogenous-grid stage"  # egm_labor: one record in each pass of the stage loop
STAGE_LOOP = "stage loop"  # egm_labor: its passes, after a first Bellman step

# What an entry a reader needs must be, where more than there.
_ENTRY_KINDS = {"configuration": dict}


class SummaryRecordError(ValueError):
    """A file that is not a run summary, or an entry of one that is not of its kind."""


def read_record(path, needs=None):
    """The JSON object of a summary file, holding the entry `needs` when one
    is named. Raises SummaryRecordError for a file that cannot be read, is
    not JSON, or is not such an object."""
    try:
        with open(path, encoding="utf-8") as f:
            record = json.load(f)
    except (OSError, ValueError) as error:
        raise SummaryRecordError(f"cannot be read: {error}") from None
    if not isinstance(record, dict):
        raise SummaryRecordError(f"not a run summary (no '{needs}')" if needs else
                                 "not a run summary (not a JSON object)")
    if needs and not (needs in record and isinstance(record[needs], _ENTRY_KINDS.get(needs, object))):
        raise SummaryRecordError(f"not a run summary (no '{needs}')")
    return record


def record_or_none(path):
    """The record, or None when the program wrote none (or half of one)."""
    try:
        return read_record(path)
    except SummaryRecordError:
        return None


def real(record, key, strict=True):
    """The real `key` of the record as a float; None where it is null or
    absent. Anything else raises SummaryRecordError, or is None when not `strict`."""
    value = (record or {}).get(key)
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        if not strict:
            return None
        raise SummaryRecordError(f"'{key}' is not a number: {value!r}")
    return float(value)


@dataclass(frozen=True)
class IterationCounts:
    """The iterations of one run's loops. Each program counts something else:
    value-function sweeps, endogenous-grid iterations, or passes of egm_labor's
    stage loop, each pass an endogenous-grid stage of inner iterations and a
    Bellman step."""
    by_loop: dict  # loop name -> its iterations, summed over its records, in run order
    final: int  # of the last loop listed: the one whose end ends the solve

    @property
    def sweeps(self):
        """Value-function sweeps (vfi_nolabor, vfi_labor)."""
        return self.by_loop.get(VALUE_ITERATION)

    @property
    def iterations(self):
        """Endogenous-grid iterations (egm_nolabor)."""
        return self.by_loop.get(EGM_ITERATION)

    @property
    def fixed_labor_iterations(self):
        """egm_labor's first stage, labor held fixed."""
        return self.by_loop.get(FIXED_LABOR_STAGE)

    @property
    def inner_iterations(self):
        """egm_labor's endogenous-grid iterations, over all passes of the stage loop."""
        return self.by_loop.get(EGM_STAGE)

    @property
    def stage_passes(self):
        """Passes of egm_labor's stage loop."""
        return self.by_loop.get(STAGE_LOOP)

    @property
    def bellman_steps(self):
        """egm_labor's Bellman steps: one before the stage loop and one in each pass."""
        return None if self.stage_passes is None else self.stage_passes + 1

    def steps(self):
        """Each loop's count in run order, the stage loop's as its Bellman
        steps: the steps of work the run took."""
        return {loop: self.bellman_steps if loop == STAGE_LOOP else count for loop, count in self.by_loop.items()}

    @property
    def total(self):
        """Every step of work: the sum of steps()."""
        return sum(self.steps().values())


def iteration_counts(loops):
    """The counts of a summary's `loops`; None when it lists none. Raises
    SummaryRecordError for loops that are not loop records with whole counts."""
    if not loops:
        return None
    if not isinstance(loops, list):
        raise SummaryRecordError("'loops' is not a list of loop records")
    by_loop = {}
    for loop in loops:
        if not isinstance(loop, dict):
            raise SummaryRecordError("'loops' holds something other than loop records")
        count = loop.get("iterations")
        if isinstance(count, bool) or not isinstance(count, int):
            raise SummaryRecordError(f"the iterations of loop '{loop.get('loop', '?')}' are not a whole number")
        name = str(loop.get("loop", "?"))
        by_loop[name] = by_loop.get(name, 0) + count
    return IterationCounts(by_loop, count)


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


def read_run_figures(path, program_name):
    """The figures of one run for the comparison table, and why it failed
    (None when it did not). The iterations are those of the last loop: the
    stage passes of egm_labor, the only loop's of the others.

    Raises SummaryRecordError for a file that is not JSON, not a run summary,
    or the summary of another program (a file copied from elsewhere)."""
    record = read_record(path, needs="program")
    folder_program, record_program = find_program(program_name), find_program(str(record["program"]))
    if folder_program is not None and record_program is not None and folder_program != record_program:
        raise SummaryRecordError(f"the summary of {record['program']}, not of {program_name}")

    figures = RunFigures()
    figures.elapsed_seconds = real(record, "elapsed_seconds")
    figures.cpu_seconds = real(record, "cpu_seconds")
    figures.mean_log10_euler_path = real(record, "mean_euler_error")
    figures.max_log10_euler_grid = real(record, "max_euler_error")
    counts = iteration_counts(record.get("loops"))
    figures.iterations = None if counts is None else str(counts.final)
    problem = _problem(record)
    figures.completed = problem is None
    return figures, problem
