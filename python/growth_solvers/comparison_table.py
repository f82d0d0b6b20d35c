"""The comparison table of a results folder (tools/summarize.py): one row per
program, its figures from the run's summary.json where the program wrote one,
from its transcript otherwise, and its status from run_status.txt, the record
solve_all.sh leaves. Written as summary.csv and summary.md, and printed.

Standard library only: it runs on a bare Python 3.
"""

import csv
import os
import sys
from dataclasses import dataclass

from .suite import PROGRAM_NAMES, find_program
from .summary_record import SUMMARY_FILE, SummaryRecordError, read_run_figures
from .transcript import TRANSCRIPT_FILE, RunFigures, read_transcript

RUN_STATUS = "run_status.txt"

# (CSV name, Markdown title, console title)
COLUMNS = (
    ("program", "program", "program"),
    ("model", "model", "model"),
    ("method", "method", "method"),
    ("iterations", "iterations", "iter."),
    ("iteration_unit", "counted as", "counted as"),
    ("elapsed_seconds", "elapsed s", "elapsed s"),
    ("cpu_seconds", "CPU s", "CPU s"),
    ("mean_log10_euler_path", "mean log10 Euler error (path)", "mean err"),
    ("max_log10_euler_grid", "max log10 Euler error (grid)", "max err"),
    ("status", "status", "status"),
)


@dataclass
class Row:
    program: str
    model: str
    method: str
    iteration_unit: str
    figures: RunFigures
    status: str  # "ok", "failed: ...", "missing: ..."


def read_run_status(folder):
    """The key=value lines solve_all.sh writes, as a dict (empty if none)."""
    path = os.path.join(folder, RUN_STATUS)
    status = {}
    if os.path.isfile(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                key, sep, value = line.rstrip("\r\n").partition("=")
                if sep:
                    status[key.strip()] = value.strip()
    return status


def summarize_program(results, name):
    program = find_program(name)
    row = Row(name,
              program.model_text if program else "?",
              program.method_text if program else "?",
              program.iteration_unit if program else "",
              RunFigures(), "")
    folder = os.path.join(results, name)
    if not os.path.isdir(folder):
        row.status = "missing: not run (no results folder)"
        return row
    run = read_run_status(folder)
    transcript = os.path.join(folder, TRANSCRIPT_FILE)
    recorded, problem, summary_warning = read_summary_figures(folder, name)
    if recorded is not None:
        row.figures = recorded
    elif os.path.isfile(transcript):
        row.figures = read_transcript(transcript, program.name if program else name)
    if summary_warning:
        row.figures.warnings.insert(0, summary_warning)
    state = run.get("status", "")
    reason = run.get("reason", "")
    if state == "missing":
        row.status = "missing: " + (reason or "no executable")
    elif state == "failed":
        row.status = "failed: " + (reason or "unknown reason")
    elif recorded is not None:
        row.status = "failed: " + problem if problem else "ok"
    elif not os.path.isfile(transcript):
        row.status = "missing: no transcript"
    elif not row.figures.completed:
        row.status = "failed: the transcript ends before 'End of the program'"
    else:
        row.status = "ok"
    return row


def read_summary_figures(folder, name):
    """The figures of the folder's summary.json, why the run failed (or None),
    and a warning when the file is there but unusable (the transcript is read
    instead)."""
    path = os.path.join(folder, SUMMARY_FILE)
    if not os.path.isfile(path):
        return None, None, None
    try:
        figures, problem = read_run_figures(path, name)
    except SummaryRecordError as error:
        return None, None, f"{SUMMARY_FILE}: {error}; the figures come from the transcript"
    return figures, problem, None


def program_names(results, wanted):
    if wanted:
        return list(wanted)
    names = list(PROGRAM_NAMES)
    if os.path.isdir(results):
        for entry in sorted(os.listdir(results)):
            folder = os.path.join(results, entry)
            if entry not in names and any(os.path.isfile(os.path.join(folder, record))
                                          for record in (TRANSCRIPT_FILE, SUMMARY_FILE)):
                names.append(entry)
    return names


def _csv_number(value):
    return "" if value is None else repr(value)


def _text_number(value, decimals):
    if value is None:
        return "-"
    if value != value or value in (float("inf"), float("-inf")):
        return str(value)
    return f"{value:.{decimals}f}"


def row_cells(row, for_csv):
    f = row.figures
    if for_csv:
        numbers = [_csv_number(v) for v in (f.elapsed_seconds, f.cpu_seconds,
                                             f.mean_log10_euler_path, f.max_log10_euler_grid)]
    else:
        numbers = [_text_number(f.elapsed_seconds, 2), _text_number(f.cpu_seconds, 2),
                   _text_number(f.mean_log10_euler_path, 3), _text_number(f.max_log10_euler_grid, 3)]
    iterations = f.iterations if f.iterations is not None else ("" if for_csv else "-")
    return [row.program, row.model, row.method, iterations, row.iteration_unit] + numbers + [row.status]


def write_csv(path, rows):
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow([key for key, _, _ in COLUMNS])
        for row in rows:
            writer.writerow(row_cells(row, True))


def _md_escape(text):
    return text.replace("|", "\\|")


def markdown_table(rows):
    lines = ["| " + " | ".join(title for _, title, _ in COLUMNS) + " |",
             "|" + "|".join("---:" if key in ("elapsed_seconds", "cpu_seconds", "mean_log10_euler_path",
                                               "max_log10_euler_grid") else "---"
                            for key, _, _ in COLUMNS) + "|"]
    for row in rows:
        lines.append("| " + " | ".join(_md_escape(c) for c in row_cells(row, False)) + " |")
    notes = [
        "",
        "Iterations: value-function sweeps (vfi_*); endogenous-grid iterations (egm_nolabor, "
        "which prints its count every 50 iterations only, so the figure is the last count printed "
        "and the run took at most 49 more); passes of the stage loop after the first Bellman step "
        "(egm_labor). A program that wrote summary.json reports its count exactly (the last loop of "
        "the record).",
        "Elapsed seconds: wall clock from the start to the end of the solve. CPU seconds: the "
        "whole run, all threads.",
        "Euler errors are log10 of |1 - implied consumption / consumption|: -4 means one dollar "
        "in 10,000 of consumption.",
    ]
    return "\n".join(lines + notes) + "\n"


def text_table(rows):
    table = [[title for _, _, title in COLUMNS]] + [row_cells(row, False) for row in rows]
    widths = [max(len(r[c]) for r in table) for c in range(len(COLUMNS))]
    right = {5, 6, 7, 8}
    lines = []
    for number, cells in enumerate(table):
        parts = [cell.rjust(widths[c]) if c in right and number else cell.ljust(widths[c])
                 for c, cell in enumerate(cells)]
        lines.append("  ".join(parts).rstrip())
        if number == 0:
            lines.append("  ".join("-" * w for w in widths))
    return "\n".join(lines) + "\n"


def main(argv, usage):
    """The command line tools/summarize.py: `argv` as sys.argv, `usage` its help."""
    args = argv[1:]
    quiet = bool(args) and args[0] == "--quiet"
    if quiet:
        args = args[1:]
    if not args or args[0] in ("-h", "--help"):
        print(usage.strip())
        return 0 if args else 2
    results = args[0]
    if not os.path.isdir(results):
        print(f"summarize.py: {results}: no such folder", file=sys.stderr)
        return 2
    rows = [summarize_program(results, name) for name in program_names(results, args[1:])]
    write_csv(os.path.join(results, "summary.csv"), rows)
    with open(os.path.join(results, "summary.md"), "w", encoding="utf-8") as f:
        f.write(markdown_table(rows))
    sys.stdout.write(text_table(rows))
    print("(err: log10 |Euler error|, mean on the simulated path and largest on the grid)")
    print(f"\nwritten: {os.path.join(results, 'summary.csv')}, {os.path.join(results, 'summary.md')}")
    for row in rows:
        for warning in row.figures.warnings:
            print(f"summarize.py: warning: {row.program}: {warning}", file=sys.stderr)
    bad = [row for row in rows if row.status != "ok"]
    for row in bad if not quiet else []:
        print(f"summarize.py: {row.program}: {row.status}", file=sys.stderr)
    return 1 if bad else 0
