"""Reading the figures of a run from its console transcript.

The records are the programs' own: the elapsed-time record, the CPU-time
record, the two accuracy records (each number on the line after its title) and
the solvers' progress records, from which the number of iterations follows.
Standard library only.
"""

import re
from dataclasses import dataclass, field

from .result_files import read_records

# The console transcript beside a program's result files.
TRANSCRIPT_FILE = "transcript.txt"

_ELAPSED = re.compile(r"Elapsed time in the main program =\s*(\S+)\s+sec")
_CPU = re.compile(r"Program has used\s*(\S+)\s+seconds of CPU time,")
_USER_SYSTEM = re.compile(r"with\s*(\S+)\s+seconds of user time and\s*(\S+)\s+seconds of system time\.")
_MEAN_TITLE = "the mean euler equation errors on the simulated path is"
_MAX_TITLE = "the maximun euler equation error is"
_END = "End of the program"

# vfi_nolabor: "Iteration =" I4 "   with sup_norm =" F16.13 (formatted, no
# leading blank); vfi_labor: free-form " Iteration =" I12 " sup_norm =" ...
_SWEEP = re.compile(r"^\s*Iteration =\s*(\S+)")
# egm stages: free-form " Iteration: " I12 " Tolerance " double.
_EGM_PROGRESS = re.compile(r"^\s*Iteration:\s*(\S+)")
# egm_labor's Bellman step: free-form " sup_norm " double " labor_change" double.
_BELLMAN = re.compile(r"^\s*sup_norm\s+\S+\s+labor_change")

# egm_nolabor prints its count every 50 iterations only.
EGM_NOLABOR_PRINT_EVERY = 50


@dataclass
class RunFigures:
    elapsed_seconds: float = None
    cpu_seconds: float = None
    user_seconds: float = None
    system_seconds: float = None
    mean_log10_euler_path: float = None
    max_log10_euler_grid: float = None
    iterations: str = None  # "812", ">=350", "<50"
    completed: bool = False  # the transcript reaches "End of the program"
    warnings: list = field(default_factory=list)


def parse_number(text):
    """A number as the programs print it; None for asterisks or garbage."""
    text = text.strip()
    if text == "" or text.strip("*") == "":
        return None
    try:
        return float(text)
    except ValueError:
        return None


def _number_after_title(records, title, what, figures):
    for index, record in enumerate(records):
        if record.strip() == title:
            if index + 1 >= len(records):
                break
            value = parse_number(records[index + 1])
            if value is None:
                figures.warnings.append(f"{what}: '{records[index + 1].strip()}' is not a number")
            return value
    return None


def _matched_number(pattern, text, group, what, figures):
    match = pattern.search(text)
    if not match:
        return None
    value = parse_number(match.group(group))
    if value is None:
        figures.warnings.append(f"{what}: '{match.group(group)}' is not a number (field overflow?)")
    return value


def count_iterations(records, program_name):
    """The iteration count as text, and a warning or None."""
    if program_name in ("vfi_nolabor", "vfi_labor"):
        sweeps = [m.group(1) for m in map(_SWEEP.match, records) if m]
        if not sweeps:
            return None, None
        last = parse_number(sweeps[-1])
        if last is not None and last != len(sweeps):
            return str(len(sweeps)), f"{len(sweeps)} progress records but the last says {sweeps[-1]}"
        return str(len(sweeps)), None
    if program_name == "egm_nolabor":
        printed = [parse_number(m.group(1)) for m in map(_EGM_PROGRESS.match, records) if m]
        printed = [n for n in printed if n is not None]
        if not printed:
            return f"<{EGM_NOLABOR_PRINT_EVERY}", None
        return f">={int(printed[-1])}", None
    if program_name == "egm_labor":
        steps = sum(1 for r in records if _BELLMAN.match(r))
        if steps == 0:
            return None, None
        return str(steps - 1), None
    return None, None


def read_transcript(path, program_name):
    """The figures of one run; missing records leave their figure None."""
    records = read_records(path)
    text = "\n".join(records)
    figures = RunFigures()
    figures.elapsed_seconds = _matched_number(_ELAPSED, text, 1, "elapsed time", figures)
    figures.cpu_seconds = _matched_number(_CPU, text, 1, "CPU time", figures)
    figures.user_seconds = _matched_number(_USER_SYSTEM, text, 1, "user time", figures)
    figures.system_seconds = _matched_number(_USER_SYSTEM, text, 2, "system time", figures)
    figures.mean_log10_euler_path = _number_after_title(records, _MEAN_TITLE, "mean Euler error", figures)
    figures.max_log10_euler_grid = _number_after_title(records, _MAX_TITLE, "largest Euler error", figures)
    figures.iterations, warning = count_iterations(records, program_name)
    if warning:
        figures.warnings.append(warning)
    figures.completed = any(r.strip() == _END for r in records)
    return figures
