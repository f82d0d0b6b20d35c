#!/usr/bin/python3
"""Hold the programs' result files to checked-in checksums.

    result_pins.py check  [--programs DIR] [--pins FILE] [--timeout S] [PROGRAM ...]
    result_pins.py update [--programs DIR] [--pins FILE] [--timeout S] [PROGRAM ...]

Runs each program (default: the four of the suite) from DIR (default
build/release/apps) at a small grid with a fixed seed, once for each
calibration of CALIBRATIONS, each run in an empty folder, and takes the sha256
of every file the run leaves in its output folder.

check compares them with the pins (default tests/pins/result_pins.txt) and
names every file whose checksum moved, every pinned file the run no longer
writes and every file it writes that has no pin; exit status 1 if there is
any, or if a run fails.

update writes the pins of the programs run anew (those of the others are kept)
and prints the same list of what changed. A change that moves a pin is
committed together with the new pins, its message saying why the bytes moved.

The result files are the same in every build and with any number of threads,
so the pins hold for each of them. Standard library only.
"""

import argparse
import hashlib
import os
import subprocess
import sys
import tempfile
from dataclasses import dataclass

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_PINS = os.path.join(SOURCE_DIR, "tests", "pins", "result_pins.txt")
DEFAULT_PROGRAMS = os.path.join(SOURCE_DIR, "build", "release", "apps")
PROGRAMS = ("vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor")

# Small enough for the sanitizer build, large enough for every method to converge
# without its safeguards; the seed fixes the simulated path.
GRID = ("nk=150", "nz=11", "seed=1")
CALIBRATIONS = {
    "baseline": (),
    "tau_1.5": ("tau=1.5",),
    "log_beta_0.95_delta_0.1": ("tau=1", "beta=0.95", "delta=0.1"),
}
# A run of vfi_labor under the sanitizers takes about a minute here; ten times
# that for a machine of 2 cores running other tests beside it.
DEFAULT_TIMEOUT = 600

HEADER = """\
# sha256 of every result file of the programs at a small grid, one line a file:
# program, calibration, file, sha256. Made and checked by tools/result_pins.py,
# which runs each program with --set {grid} and each calibration:
{calibrations}
# A change that moves a checksum updates it here in the same commit and says why.
"""


class PinError(Exception):
    """A run that failed or a pins file that cannot be read."""


@dataclass(frozen=True, order=True)
class PinKey:
    program: str
    calibration: str
    file: str

    def __str__(self):
        return f"{self.program} {self.calibration} {self.file}"


def run_arguments(calibration):
    settings = GRID + CALIBRATIONS[calibration]
    return [word for setting in settings for word in ("--set", setting)]


def file_sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def folder_checksums(folder):
    """sha256 of every file in folder and below, by path relative to it."""
    sums = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            sums[os.path.relpath(path, folder).replace(os.sep, "/")] = file_sha256(path)
    return sums


def run_case(program_path, program, calibration, timeout):
    """The checksums of one run's result files; PinError if it does not end with status 0."""
    with tempfile.TemporaryDirectory(prefix=f"pins_{program}_") as work:
        output = os.path.join(work, "out")
        command = [program_path, *run_arguments(calibration), "--output-dir", output]
        try:
            run = subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise PinError(f"{program} {calibration}: no end within {timeout} s") from None
        except OSError as error:
            raise PinError(f"{program}: cannot run {program_path}: {error.strerror}") from None
        if run.returncode != 0:
            tail = run.stderr.decode(errors="replace").strip()[-2000:]
            raise PinError(f"{program} {calibration}: exit status {run.returncode}: {tail}")
        return folder_checksums(output)


def measure(program_dir, programs, timeout):
    """The checksums of every run's files, and the failures of the runs that did not end well."""
    sums, failures = {}, []
    for program in programs:
        path = os.path.abspath(os.path.join(program_dir, program))
        for calibration in CALIBRATIONS:
            print(f"result_pins: {program} {calibration}", flush=True)
            try:
                files = run_case(path, program, calibration, timeout)
            except PinError as error:
                failures.append(str(error))
                continue
            for name, digest in files.items():
                sums[PinKey(program, calibration, name)] = digest
    return sums, failures


def read_pins(path):
    pins = {}
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return pins
    except OSError as error:
        raise PinError(f"{path}: cannot read: {error.strerror}") from None
    for number, line in enumerate(lines, 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split()
        if len(fields) != 4 or len(fields[3]) != 64:
            raise PinError(f"{path}:{number}: not 'program calibration file sha256': {line!r}")
        key = PinKey(*fields[:3])
        if key in pins:
            raise PinError(f"{path}:{number}: {key} pinned twice")
        pins[key] = fields[3]
    return pins


def write_pins(path, pins):
    calibrations = "\n".join(f"#   {name}: {' '.join(settings) or 'the defaults'}"
                              for name, settings in CALIBRATIONS.items())
    text = HEADER.format(grid=" --set ".join(GRID), calibrations=calibrations)
    text += "".join(f"{key} {pins[key]}\n" for key in sorted(pins))
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def differences(pinned, measured, programs):
    """One line for each file of the programs whose checksum is not its pin."""
    lines = []
    keys = {key for key in pinned if key.program in programs} | set(measured)
    for key in sorted(keys):
        old, new = pinned.get(key), measured.get(key)
        if old == new:
            continue
        if old is None:
            lines.append(f"{key}: written, not pinned (sha256 {new})")
        elif new is None:
            lines.append(f"{key}: pinned, not written any more (pinned sha256 {old})")
        else:
            lines.append(f"{key}: sha256 moved from {old} to {new}")
    return lines


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog="result_pins.py", description=__doc__.splitlines()[0])
    parser.add_argument("action", choices=("check", "update"))
    parser.add_argument("--programs", default=DEFAULT_PROGRAMS, metavar="DIR",
                        help="the folder of the executables (default: build/release/apps)")
    parser.add_argument("--pins", default=DEFAULT_PINS, metavar="FILE",
                        help="the pins (default: tests/pins/result_pins.txt)")
    parser.add_argument("--timeout", type=int, default=DEFAULT_TIMEOUT, metavar="S",
                        help=f"seconds one run may take (default {DEFAULT_TIMEOUT})")
    parser.add_argument("program", nargs="*", help="only these programs (default: all four)")
    args = parser.parse_intermixed_args(argv)
    unknown = [p for p in args.program if p not in PROGRAMS]
    if unknown:
        parser.error(f"unknown program {unknown[0]!r}: the programs are {', '.join(PROGRAMS)}")
    if args.timeout < 1:
        parser.error("--timeout must be at least 1 second")
    return args


def main(argv):
    args = parse_arguments(argv)
    programs = tuple(args.program) or PROGRAMS
    try:
        pinned = read_pins(args.pins)
    except PinError as error:
        print(f"result_pins: {error}", file=sys.stderr)
        return 1
    measured, failures = measure(args.programs, programs, args.timeout)
    for failure in failures:
        print(f"result_pins: {failure}", file=sys.stderr)
    if failures:
        print(f"result_pins: {len(failures)} runs failed; no pins checked or written", file=sys.stderr)
        return 1
    changes = differences(pinned, measured, programs)
    if args.action == "update":
        kept = {key: digest for key, digest in pinned.items() if key.program not in programs}
        write_pins(args.pins, {**kept, **measured})
        for line in changes:
            print(f"result_pins: {line}")
        print(f"result_pins: {len(changes)} pins changed in {args.pins}"
              + ("; say why in the commit that changes them" if changes else ""))
        return 0
    for line in changes:
        print(f"result_pins: {line}", file=sys.stderr)
    if changes:
        print(f"result_pins: {len(changes)} of the result files differ from {args.pins}. If the change "
              f"is meant, run tools/result_pins.py update and say why in the same commit.", file=sys.stderr)
        return 1
    print(f"result_pins: {len(measured)} result files as pinned")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
