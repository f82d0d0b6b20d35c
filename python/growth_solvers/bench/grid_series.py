"""The bookkeeping of a grid series (tools/bench_grid_series.sh,
tools/grid_series.py): whether the next run may start under the memory limit,
the table of the runs, and one series against another. Standard library only.
"""

import csv
import json
import math
import os
import sys

from ..summary_record import (EGM_ITERATION, EGM_STAGE, FIXED_LABOR_STAGE, STAGE_LOOP, SUMMARY_FILE,
                              VALUE_ITERATION, iteration_counts, record_or_none)

RAW_FIELDS = ["program", "nk", "build", "threads", "status", "detail",
              "wall_s", "user_s", "system_s", "peak_kb", "checksums", "run"]
TABLE_FIELDS = ["program", "nk", "build", "threads", "repeats", "status", "detail", "wall_s", "cpu_s", "solve_s",
                "iterations", "iterations_detail", "s_per_point_iteration", "peak_mb",
                "cost_ratio", "memory_ratio", "speedup_solve", "speedup_wall", "files", "checksums"]

# Run statuses. "over-limit" was stopped at the memory limit, "skipped" never
# started (estimated over the limit, or a smaller size already over it or out
# of time): both are the limit doing its work, not failures.
OK, FAILED, TIMEOUT, OVER_LIMIT, SKIPPED = "ok", "failed", "timeout", "over-limit", "skipped"
FAILURES = (FAILED, TIMEOUT)

# How the table names the iterations of each solver loop of the run summary.
LOOP_WORDS = {
    VALUE_ITERATION: "sweeps",
    EGM_ITERATION: "iterations",
    FIXED_LABOR_STAGE: "fixed",
    EGM_STAGE: "stage",
    STAGE_LOOP: "Bellman",
}


def read_raw(path):
    """The runs of the record, numbers as numbers (None where blank)."""
    rows = []
    with open(path, newline="", encoding="utf-8") as f:
        for record in csv.DictReader(f, delimiter="\t"):
            row = dict(record)
            row["nk"] = int(row["nk"])
            row["threads"] = int(row["threads"])
            for key in ("wall_s", "user_s", "system_s", "peak_kb"):
                row[key] = float(row[key]) if row.get(key) else None
            rows.append(row)
    return rows


def loop_iterations(loops):
    """(count, text) of the loops of one run summary: every step of work
    (IterationCounts.total), egm_labor's stage loop as its Bellman steps; the
    text names each loop's."""
    counts = iteration_counts(loops)
    if counts is None:
        return None, ""
    parts = [f"{count} {LOOP_WORDS.get(name, name)}" for name, count in counts.steps().items()]
    return counts.total, " + ".join(parts)


def read_summary(out_dir, run):
    return record_or_none(os.path.join(out_dir, "runs", run, SUMMARY_FILE))


def measured(row, out_dir):
    """The table row of one run: the time/memory record and its summary."""
    out = {key: row.get(key) for key in ("program", "nk", "build", "threads", "status", "detail", "checksums")}
    out["wall_s"] = row["wall_s"]
    out["cpu_s"] = None if row["user_s"] is None else row["user_s"] + row["system_s"]
    out["peak_mb"] = None if row["peak_kb"] is None else row["peak_kb"] / 1024.0
    out["solve_s"] = out["iterations"] = out["s_per_point_iteration"] = None
    out["iterations_detail"] = ""
    if row["status"] != OK:
        return out
    summary = read_summary(out_dir, row["run"]) if row.get("run") else None
    try:
        solve = float(summary["elapsed_seconds"])
        count, text = loop_iterations(summary["loops"])
    except (KeyError, TypeError, ValueError):  # a record cut short or of loops not counted (SummaryRecordError)
        out["status"] = FAILED
        out["detail"] = "no run summary (summary.json) with its solve time and loops was written"
        return out
    out["solve_s"], out["iterations"], out["iterations_detail"] = solve, count, text
    if count:
        out["s_per_point_iteration"] = solve / (row["nk"] * count)
    return out


def median(values):
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def combine_repeats(runs):
    """One row for the repeated runs of one program, size, build and thread
    count: the medians of the times (the cost per point-iteration from the
    median solve), the largest peak; the first run that did not complete,
    when one did not; checksums that differ between the runs make the files
    of that size differ."""
    first = dict(runs[0], repeats=len(runs))
    unfinished = [run for run in runs if run["status"] != OK]
    if unfinished:
        return dict(unfinished[0], repeats=len(runs))
    for key in ("wall_s", "cpu_s", "solve_s"):
        values = [run[key] for run in runs if run[key] is not None]
        first[key] = median(values) if values else None
    first["peak_mb"] = max((run["peak_mb"] for run in runs if run["peak_mb"] is not None), default=None)
    if first["solve_s"] is not None and first["iterations"]:
        first["s_per_point_iteration"] = first["solve_s"] / (first["nk"] * first["iterations"])
    if len({run["checksums"] for run in runs}) > 1:
        first["checksums"] = "differ between repeats: " + " / ".join(run["checksums"] for run in runs)
    return first


def by_configuration(rows):
    """The runs grouped by program, size, build and thread count, in run order."""
    groups = {}
    for row in rows:
        groups.setdefault((row["program"], row["nk"], row["build"], row["threads"]), []).append(row)
    return list(groups.values())


def reference_row(rows, program, nk):
    """The single-threaded run of a program and size the speed-ups are over:
    the parallel build on one thread, else the release build."""
    for build in ("parallel", "release"):
        for row in rows:
            if (row["program"], row["nk"], row["build"], row["threads"], row["status"]) == (program, nk, build, 1, OK):
                return row
    return None


def ratio(numerator, denominator):
    if numerator is None or not denominator:
        return None
    return numerator / denominator


def add_speedups(rows):
    for row in rows:
        ref = reference_row(rows, row["program"], row["nk"]) if row["status"] == OK else None
        row["speedup_solve"] = ratio(ref["solve_s"], row["solve_s"]) if ref else None
        row["speedup_wall"] = ratio(ref["wall_s"], row["wall_s"]) if ref else None


def add_file_agreement(rows):
    """'same' or 'DIFFER' on each completed row of a size run more than once,
    comparing its result files' checksums with the others of that size and
    between its own repeats."""
    for row in rows:
        row["files"] = ""
    groups = {}
    for row in rows:
        if row["status"] == OK:
            groups.setdefault((row["program"], row["nk"]), []).append(row)
    for group in groups.values():
        if sum(row.get("repeats", 1) for row in group) < 2:
            continue
        agree = len({row["checksums"] for row in group}) == 1 and not any(
            row["checksums"].startswith("differ between repeats") for row in group)
        verdict = "same" if agree else "DIFFER"
        for row in group:
            row["files"] = verdict


def reference_size(rows):
    """The grid size the growth of cost and memory is measured from: 1000
    (the programs' default) when the series has it, else its smallest."""
    sizes = sorted({row["nk"] for row in rows})
    return 1000 if 1000 in sizes else (sizes[0] if sizes else None)


def add_growth(rows):
    """Cost per point-iteration and peak memory of each run over those of the
    same program, build and thread count at the reference size."""
    size = reference_size(rows)
    for row in rows:
        row["cost_ratio"] = row["memory_ratio"] = None
        if row["status"] != OK:
            continue
        for ref in rows:
            same_config = (ref["program"], ref["build"], ref["threads"]) == (row["program"], row["build"], row["threads"])
            if same_config and ref["nk"] == size and ref["status"] == OK:
                row["cost_ratio"] = ratio(row["s_per_point_iteration"], ref["s_per_point_iteration"])
                row["memory_ratio"] = ratio(row["peak_mb"], ref["peak_mb"])


def table_rows(raw_rows, out_dir):
    rows = [combine_repeats(runs) for runs in by_configuration([measured(row, out_dir) for row in raw_rows])]
    add_speedups(rows)
    add_growth(rows)
    add_file_agreement(rows)
    return rows


def exit_status(rows):
    bad = any(row["status"] in FAILURES or row["files"] == "DIFFER" for row in rows)
    return 1 if bad else 0


# --- whether the next run may start --------------------------------------------

def estimate_peak_mb(rows, program, nk):
    """Peak memory at nk extrapolated from the two largest smaller sizes that
    ran (each size's largest peak over builds and thread counts), as a power
    of nk; None with fewer than two."""
    peaks = {}
    for row in rows:
        if row["program"] == program and row["status"] == OK and row["nk"] < nk and row["peak_kb"]:
            peaks[row["nk"]] = max(peaks.get(row["nk"], 0.0), row["peak_kb"] / 1024.0)
    if len(peaks) < 2:
        return None
    (n1, m1), (n2, m2) = sorted(peaks.items())[-2:]
    slope = math.log(m2 / m1) / math.log(n2 / n1)
    return m2 * (nk / n2) ** slope


def decide(rows, program, nk, build, threads, limit_mb):
    """'run', or 'skip <reason>'."""
    for row in rows:
        if row["program"] == program and row["status"] == OVER_LIMIT and row["nk"] <= nk:
            return f"skip over the memory limit already at nk={row['nk']}"
    for row in rows:
        same_config = (row["program"], row["build"], row["threads"]) == (program, build, threads)
        if same_config and row["status"] == TIMEOUT and row["nk"] < nk:
            return f"skip out of time already at nk={row['nk']}"
    if limit_mb > 0:
        estimate = estimate_peak_mb(rows, program, nk)
        if estimate is not None and estimate > limit_mb:
            return f"skip estimated {estimate:.0f} MB > limit {limit_mb:g} MB"
    return "run"


# --- the outputs -----------------------------------------------------------------

def threads_label(row):
    return f"{row['threads']} (release)" if row["build"] == "release" else str(row["threads"])


def fixed(value, decimals):
    return "" if value is None else f"{value:,.{decimals}f}"


def status_text(row):
    if row["status"] == OK:
        return "ok"
    return f"{row['status']}: {row['detail']}" if row["detail"] else row["status"]


def format_table(rows):
    """A Markdown table: one line per program, size, build and thread count,
    in run order (runs: how many times it ran; the times are their medians)."""
    size = reference_size(rows)
    header = ["program", "nk", "threads", "runs", "wall s", "CPU s", "solve s", "iterations", "ns / point-iteration",
              f"cost / nk {size}", "peak MB", f"memory / nk {size}", "speed-up", "files", "status"]
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * 2 + "---:|" * 5 + "---|" + "---:|" * 5 + "---|---|"]
    for row in rows:
        per_point = row["s_per_point_iteration"]
        cells = [row["program"], str(row["nk"]), threads_label(row), str(row["repeats"]), fixed(row["wall_s"], 2),
                 fixed(row["cpu_s"], 2), fixed(row["solve_s"], 2),
                 row["iterations_detail"] or "", fixed(None if per_point is None else per_point * 1e9, 0),
                 fixed(row["cost_ratio"], 2), fixed(row["peak_mb"], 0), fixed(row["memory_ratio"], 2),
                 "" if row["speedup_solve"] is None else f"{row['speedup_solve']:.1f}x",
                 row["files"], status_text(row)]
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n"


def write_csv(rows, path):
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.DictWriter(f, fieldnames=TABLE_FIELDS, extrasaction="ignore", lineterminator="\n")
        writer.writeheader()
        for row in rows:
            writer.writerow({key: ("" if row.get(key) is None else row[key]) for key in TABLE_FIELDS})


def read_settings(path):
    """The "key: value" lines of the script's machine and settings record."""
    settings = {}
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                key, sep, value = line.partition(":")
                if sep:
                    settings[key.strip()] = value.strip()
    except OSError:
        pass
    return settings


def write_json(rows, settings, path):
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"settings": settings, "runs": [{key: row.get(key) for key in TABLE_FIELDS} for row in rows]},
                  f, indent=1)
        f.write("\n")


def report(raw_path, out_dir):
    rows = table_rows(read_raw(raw_path), out_dir)
    table = format_table(rows)
    with open(os.path.join(out_dir, "grid_series.md"), "w", encoding="utf-8") as f:
        f.write(table)
    write_csv(rows, os.path.join(out_dir, "grid_series.csv"))
    write_json(rows, read_settings(os.path.join(out_dir, "settings.txt")), os.path.join(out_dir, "grid_series.json"))
    sys.stdout.write(table)
    return exit_status(rows)


# --- one series against an earlier one --------------------------------------------

def read_table_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def number(text):
    return float(text) if text not in (None, "") else None


def compare(before_rows, after_rows):
    """Per program, grid size and thread count run in both: the cost per
    point-iteration, the solve seconds and the peak memory before and after,
    after over before, and whether the result files are the same. Each side's
    row is its run of the parallel build (the release build where the
    parallel one is missing)."""
    def runs(rows):
        chosen = {}
        for row in rows:
            if row["status"] != OK:
                continue
            key = (row["program"], int(row["nk"]), int(row["threads"]))
            if key not in chosen or row["build"] == "parallel":
                chosen[key] = row
        return chosen

    before, after = runs(before_rows), runs(after_rows)
    lines = []
    for key in sorted(set(before) & set(after), key=lambda k: (k[0], k[1], k[2])):
        b, a = before[key], after[key]
        line = {"program": key[0], "nk": key[1], "threads": key[2]}
        for column in ("s_per_point_iteration", "solve_s", "peak_mb"):
            line[column + "_before"], line[column + "_after"] = number(b[column]), number(a[column])
            line[column + "_ratio"] = ratio(number(a[column]), number(b[column]))
        line["files"] = "same" if b["checksums"] == a["checksums"] else "DIFFER"
        lines.append(line)
    return lines


def format_comparison(lines):
    header = ["program", "nk", "threads", "ns / point-iteration before", "after", "after / before",
              "solve s before", "after", "peak MB before", "after", "after / before", "files"]
    out = ["| " + " | ".join(header) + " |", "|---|" + "---:|" * 10 + "---|"]
    for line in lines:
        ns = lambda value: fixed(None if value is None else value * 1e9, 0)
        cells = [line["program"], str(line["nk"]), str(line["threads"]),
                 ns(line["s_per_point_iteration_before"]), ns(line["s_per_point_iteration_after"]),
                 fixed(line["s_per_point_iteration_ratio"], 2),
                 fixed(line["solve_s_before"], 2), fixed(line["solve_s_after"], 2),
                 fixed(line["peak_mb_before"], 0), fixed(line["peak_mb_after"], 0), fixed(line["peak_mb_ratio"], 2),
                 line["files"]]
        out.append("| " + " | ".join(cells) + " |")
    return "\n".join(out) + "\n"


def main(argv, usage):
    """The command line tools/grid_series.py: `argv` without the command's name, `usage` its help."""
    if len(argv) == 3 and argv[0] == "compare":
        lines = compare(read_table_csv(argv[1]), read_table_csv(argv[2]))
        sys.stdout.write(format_comparison(lines))
        return 1 if any(line["files"] == "DIFFER" for line in lines) else 0
    if len(argv) == 7 and argv[0] == "decide":
        _, raw, program, nk, build, threads, limit = argv
        rows = read_raw(raw) if os.path.exists(raw) else []
        print(decide(rows, program, int(nk), build, int(threads), float(limit)))
        return 0
    if len(argv) == 3 and argv[0] == "report":
        return report(argv[1], argv[2])
    sys.stderr.write(usage)
    return 2
