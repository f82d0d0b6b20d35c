"""results.csv and results.md: one row per case."""

import csv
import math

from . import analyses

FIGURE_COLUMNS = ("converged", "iterations", "threads", "elapsed_seconds", "cpu_seconds", "peak_memory_mb",
                  "mean_log10_euler", "max_log10_euler", "status", "reason")
# The columns that do not depend on the machine or the moment: the same study gives the same.
DETERMINISTIC_COLUMNS = ("case", "program", "converged", "iterations", "mean_log10_euler", "max_log10_euler",
                         "status", "reason")
NOT_RUN = "not run"


def columns(varied_keys, moment_columns=()):
    return ["case", "program", *varied_keys, *FIGURE_COLUMNS, *moment_columns]


def row(case, record):
    """A case's row; a case without a record (an interrupted study) is 'not run'."""
    values = {"case": case.name, "program": case.program, **case.varied}
    if record is None:
        values.update({name: None for name in FIGURE_COLUMNS})
        values["status"] = NOT_RUN
        values["reason"] = ""
    else:
        values.update({name: record.get(name) for name in FIGURE_COLUMNS})
        values.update(analyses.moment_cells(record))
    return values


def _csv_cell(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        return repr(value) if math.isfinite(value) else str(value)
    return str(value)


def write_csv(path, names, rows):
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f)
        writer.writerow(names)
        for values in rows:
            writer.writerow([_csv_cell(values.get(name)) for name in names])


_MD_FORMATS = {"elapsed_seconds": "{:.3g}", "cpu_seconds": "{:.3g}", "peak_memory_mb": "{:.0f}",
               "mean_log10_euler": "{:.2f}", "max_log10_euler": "{:.2f}"}
_MD_TITLES = {"elapsed_seconds": "elapsed s", "cpu_seconds": "CPU s", "peak_memory_mb": "peak MB",
              "mean_log10_euler": "mean log10 err", "max_log10_euler": "max log10 err"}
_RIGHT = set(_MD_FORMATS) | {"iterations", "threads"}


def _md_cell(name, value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "yes" if value else "no"
    if name in _MD_FORMATS and isinstance(value, (int, float)):
        return _MD_FORMATS[name].format(value)
    if isinstance(value, float) and name.split("_")[0] in analyses.VARIABLES:
        return f"{value:.4g}"
    text = str(value).splitlines()[0] if str(value) else ""
    return text.replace("|", "\\|")


def write_markdown(path, names, rows, title):
    lines = [f"# {title}", "", "| " + " | ".join(_MD_TITLES.get(n, n) for n in names) + " |",
             "|" + "|".join("---:" if n in _RIGHT else "---" for n in names) + "|"]
    for values in rows:
        lines.append("| " + " | ".join(_md_cell(n, values.get(n)) for n in names) + " |")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
