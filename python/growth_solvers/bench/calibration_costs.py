"""The table of tools/bench_calibrations.sh (tools/calibration_costs.py): the
cost per iteration of each calibration against the default's, from the runs
the script recorded.

A program capped at N and at 2N iterations (`--set max_iterations=...`) does
the same set-up and stops in the same loop, so (time at 2N - time at N) / N is
the cost of iterations N+1..2N alone. Each round times the calibration and the
default at N and at 2N one after the other; the ratio of their costs is taken
round by round, and the table gives its median and range over the rounds.
Standard library only.
"""

import csv
import statistics
import sys

# One line per run, as the script writes them.
RAW_FIELDS = ["program", "calibration", "split", "round", "role", "iterations", "status", "loop", "wall", "cpu"]
# Within 10 % of the default's cost; 25 % where tau is not 2 (the general powers).
LIMIT = 0.10
LIMIT_GENERAL_POWERS = 0.25


def changes_tau(calibration):
    """Whether KEY=VALUE[,KEY=VALUE...] sets tau to something other than 2."""
    for item in calibration.split(","):
        key, _, value = item.partition("=")
        if key.strip() == "tau":
            try:
                return float(value) != 2.0
            except ValueError:
                return True
    return False


def limit_for(calibration):
    return LIMIT_GENERAL_POWERS if changes_tau(calibration) else LIMIT


def read_runs(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def per_iteration(runs):
    """{(program, calibration, split): [(cal cpu, default cpu, cal wall, default wall) per round]}:
    the seconds per iteration of every round in which all four runs stopped at their cap in the same loop."""
    runs_of = {}
    for run in runs:
        key = (run["program"], run["calibration"], int(run["split"]), int(run["round"]))
        runs_of.setdefault(key, {})[(run["role"], int(run["iterations"]))] = run
    costs = {}
    for (program, calibration, split, _), four in sorted(runs_of.items()):
        wanted = [(role, m) for role in ("calibration", "default") for m in (split, 2 * split)]
        if any(w not in four or four[w]["status"] != "capped" for w in wanted):
            continue
        if len({four[w]["loop"] for w in wanted}) != 1:
            continue

        def cost(role, field):
            return (float(four[(role, 2 * split)][field]) - float(four[(role, split)][field])) / split

        costs.setdefault((program, calibration, split), []).append(
            (cost("calibration", "cpu"), cost("default", "cpu"), cost("calibration", "wall"), cost("default", "wall")))
    return costs


def ratio_summary(values):
    return statistics.median(values), min(values), max(values)


def rows(runs):
    """The table's rows: one per program, calibration and split measured, and
    one for each pair whose runs did not all stop at their caps."""
    costs = per_iteration(runs)
    loops = {(r["program"], r["calibration"], int(r["split"])): r["loop"] for r in runs if r["status"] == "capped"}
    table = []
    seen = set()
    for run in runs:
        key = (run["program"], run["calibration"], int(run["split"]))
        if key in seen:
            continue
        seen.add(key)
        limit = limit_for(run["calibration"])
        rounds = costs.get(key, [])
        if not rounds:
            table.append({"program": key[0], "calibration": key[1], "split": key[2], "loop": loops.get(key, "-"),
                          "rounds": 0, "limit": limit, "verdict": "no figure"})
            continue
        cpu = ratio_summary([c / d for c, d, _, _ in rounds])
        wall = ratio_summary([c / d for _, _, c, d in rounds])
        table.append({"program": key[0], "calibration": key[1], "split": key[2], "loop": loops[key],
                      "rounds": len(rounds), "seconds": statistics.median(c for c, _, _, _ in rounds),
                      "default_seconds": statistics.median(d for _, d, _, _ in rounds), "cpu_ratio": cpu,
                      "wall_ratio": wall, "limit": limit,
                      "verdict": "within" if cpu[0] <= 1.0 + limit else "OVER"})
    return table


def format_table(table):
    lines = ["| program | calibration | N | loop | s per iteration | default's | ratio, cpu (range) | ratio, wall "
             "(range) | limit | verdict |",
             "|---|---|---:|---|---:|---:|---:|---:|---:|---|"]
    for row in table:
        if row["rounds"] == 0:
            lines.append(f"| {row['program']} | {row['calibration']} | {row['split']} | {row['loop']} | - | - | - | - "
                         f"| {row['limit']:.0%} | {row['verdict']} |")
            continue
        cpu, wall = row["cpu_ratio"], row["wall_ratio"]
        lines.append(f"| {row['program']} | {row['calibration']} | {row['split']} | {row['loop']} "
                     f"| {row['seconds']:.3g} | {row['default_seconds']:.3g} "
                     f"| {cpu[0]:.2f} ({cpu[1]:.2f}-{cpu[2]:.2f}) | {wall[0]:.2f} ({wall[1]:.2f}-{wall[2]:.2f}) "
                     f"| {row['limit']:.0%} | {row['verdict']} |")
    return "\n".join(lines)


def main(argv):
    """The command line tools/calibration_costs.py: `argv` as sys.argv."""
    if len(argv) != 2:
        print("usage: calibration_costs.py RUNS.tsv", file=sys.stderr)
        return 2
    try:
        runs = read_runs(argv[1])
    except OSError as e:
        print(f"calibration_costs: {e}", file=sys.stderr)
        return 1
    table = rows(runs)
    print(format_table(table))
    failed = any(r["status"] not in ("capped", "converged") for r in runs)
    return 1 if failed or any(row["rounds"] == 0 for row in table) else 0
