"""Helpers of the study tests: study files, the command, the results table."""

import csv
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GROWTH_STUDY = os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools", "growth-study")


def write_study(folder, text, name="small"):
    path = os.path.join(folder, f"{name}.toml")
    with open(path, "w") as f:
        f.write(text)
    return path


SMALL_STUDY = """\
programs = ["egm_nolabor", "vfi_labor"]
[keys]
nk = [20, 40, 80]
nz = 3
"""


def command(study, root, bin_dir, *options):
    return [sys.executable, GROWTH_STUDY, study, "--root", str(root), "--bin", str(bin_dir), "--no-progress",
            *options]


def run_command(study, root, bin_dir, *options, timeout=120):
    return subprocess.run(command(study, root, bin_dir, *options), capture_output=True, text=True,
                          timeout=timeout)


def read_table(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def ends(log):
    """How often each (program, nk) ran to its end."""
    counts = {}
    for event, program, nk, *_ in log:
        if event == "end":
            counts[(program, nk)] = counts.get((program, nk), 0) + 1
    return counts


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def alive(pid):
    try:
        os.kill(int(pid), 0)
    except ProcessLookupError:
        return False
    return True
