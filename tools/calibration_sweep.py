#!/usr/bin/python3
"""The calibration sweep: random plausible calibrations, each solved by all four programs.

    calibration_sweep.py write [--cases N] [--seed S] [FILE]   # the study file (default studies/calibration_sweep.toml)
    calibration_sweep.py table FOLDER                           # its table, from the study's folder

`write` draws N calibrations (seed S, so the same file every time) over the ranges below and
writes them as the listed cases of a study of all four programs at nk 200 and 1000, in double
precision with 11 shock states and the simulated path's seed 3. Run it with growth-study
(docs/studies.md). `table` reads the cases' records (case.json) and prints, per program and grid
size, how many cases converged with finite Euler errors, how the others ended and the longest
run, as a Markdown table.
"""

import argparse
import json
import math
import os
import random
import sys

# The ranges a new user plausibly tries: a uniform draw between two ends, or one of a few values.
RANGES = {
    "beta": (0.90, 0.995),
    "tau": [0.5, 1.0, 1.5, 2.0, 3.0, 5.0],
    "rho": (0.0, 0.99),
    "sigma": [0.001, 0.007, 0.02, 0.05],
    "grid_coverage": (0.1, 0.6),
    "delta": [0.01, 0.025, 0.1, 1.0],
    "alpha": (0.25, 0.45),
    "theta": (0.25, 0.6),
}
FIXED = {"precision": "double", "nz": 11, "seed": 3}
GRIDS = [200, 1000]
PROGRAMS = ["vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor"]
TIMEOUT = 120
DEFAULT_CASES = 60
DEFAULT_SEED = 25
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_FILE = os.path.join(os.path.dirname(HERE), "studies", "calibration_sweep.toml")


def draw_cases(count, seed):
    """`count` calibrations; uniform draws kept to three decimals (four for beta)."""
    generator = random.Random(seed)
    cases = []
    for _ in range(count):
        case = {}
        for key, spread in RANGES.items():
            if isinstance(spread, list):
                case[key] = generator.choice(spread)
            else:
                digits = 4 if key == "beta" else 3
                case[key] = round(generator.uniform(*spread), digits)
        cases.append(case)
    return cases


def _value(value):
    if isinstance(value, str):
        return json.dumps(value)
    if isinstance(value, float):
        return repr(value)
    return str(value)


def study_text(cases, seed):
    lines = [
        "# Random plausible calibrations, each solved by all four programs at two grid sizes: which",
        "# methods converge off the baseline, how fast a run that cannot converge says so, and how",
        "# accurate the solutions are. Written by tools/calibration_sweep.py write --cases "
        f"{len(cases)} --seed {seed};",
        "# run: growth-study studies/calibration_sweep.toml, then tools/calibration_sweep.py table",
        "# studies/calibration_sweep for its table (docs/studies.md).",
        'name = "calibration_sweep"',
        "programs = [" + ", ".join(f'"{p}"' for p in PROGRAMS) + "]",
        f"timeout = {TIMEOUT}",
        "",
        "[keys]",
        *(f"{key} = {_value(value)}" for key, value in FIXED.items()),
        "nk = [" + ", ".join(str(nk) for nk in GRIDS) + "]",
    ]
    for case in cases:
        lines += ["", "[[cases]]", *(f"{key} = {_value(value)}" for key, value in case.items())]
    return "\n".join(lines) + "\n"


def _seconds(folder):
    """The case's wall time: from its configuration (written as it starts) to its record (at its end)."""
    try:
        return os.path.getmtime(os.path.join(folder, "case.json")) - os.path.getmtime(
            os.path.join(folder, "config.toml"))
    except OSError:
        return None


def _ending(record):
    """converged (exit 0 and finite Euler errors), nan (exit 0 without them), not converged,
    time limit, or failed."""
    finite = all(isinstance(record.get(k), (int, float)) and math.isfinite(record[k])
                 for k in ("mean_log10_euler", "max_log10_euler"))
    if record.get("status") == "ok":
        return "converged" if finite else "nan"
    if record.get("status") == "not converged":
        return "not converged"
    if "time limit" in (record.get("reason") or ""):
        return "time limit"
    return "failed"


ENDINGS = ["converged", "nan", "not converged", "failed", "time limit"]
TITLES = {"converged": "converged", "nan": "exit 0, not finite", "not converged": "exit 3",
          "failed": "exit 1", "time limit": "time limit"}


def sweep_table(folder):
    counts = {}
    longest = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name, "case.json")
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as f:
            record = json.load(f)
        nk = record.get("configuration", {}).get("nk")
        key = (record["program"], nk)
        counts.setdefault(key, {e: 0 for e in ENDINGS})[_ending(record)] += 1
        seconds = _seconds(os.path.join(folder, name))
        if seconds is not None:
            longest[key] = max(longest.get(key, 0.0), seconds)
    header = ["program", "nk", "cases", *(TITLES[e] for e in ENDINGS), "converged %", "longest run s"]
    rows = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for program in PROGRAMS:
        for nk in GRIDS:
            c = counts.get((program, nk))
            if not c:
                continue
            total = sum(c.values())
            rows.append("| " + " | ".join([program, str(nk), str(total), *(str(c[e]) for e in ENDINGS),
                                           f"{100.0 * c['converged'] / total:.0f}",
                                           f"{longest.get((program, nk), float('nan')):.0f}"]) + " |")
    return "\n".join(rows) + "\n"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    write = commands.add_parser("write", help="write the study file")
    write.add_argument("file", nargs="?", default=DEFAULT_FILE)
    write.add_argument("--cases", type=int, default=DEFAULT_CASES)
    write.add_argument("--seed", type=int, default=DEFAULT_SEED)
    table = commands.add_parser("table", help="the table of a study folder that has run")
    table.add_argument("folder")
    args = parser.parse_args(argv)
    if args.command == "write":
        if args.cases < 1:
            parser.error("--cases: at least one")
        with open(args.file, "w", encoding="utf-8") as f:
            f.write(study_text(draw_cases(args.cases, args.seed), args.seed))
        return 0
    if not os.path.isdir(args.folder):
        parser.error(f"{args.folder}: not a folder")
    sys.stdout.write(sweep_table(args.folder))
    return 0


if __name__ == "__main__":
    sys.exit(main())
