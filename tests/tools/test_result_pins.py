"""The pins of the result files: a change of one byte in one file of one run
is named, and nothing else is."""

import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools")
sys.path.insert(0, TOOLS)

import result_pins  # noqa: E402
from result_pins import PinKey  # noqa: E402

# A stand-in for the programs: a few files made from its name and its --set
# arguments, each some kilobytes. PIN_FIXTURE_FLIP="SETTING:FILE" flips one bit of
# one byte in FILE in the runs given SETTING; PIN_FIXTURE_EXTRA and
# PIN_FIXTURE_DROP add or leave out a file; PIN_FIXTURE_FAIL makes the run exit
# with status 1.
FAKE_PROGRAM = r'''#!/usr/bin/python3
import os, sys
args = sys.argv[1:]
out = args[args.index("--output-dir") + 1]
settings = [args[i + 1] for i, a in enumerate(args) if a == "--set"]
if os.environ.get("PIN_FIXTURE_FAIL"):
    sys.stderr.write("fake: error: cannot write value.txt\n")
    sys.exit(1)
os.makedirs(out)
name = os.path.basename(sys.argv[0])
files = {f: (f"{name} {f} {' '.join(settings)}\r\n" * 200).encode() for f in ("value.txt", "g_k.txt", "grid_k.txt")}
flip = os.environ.get("PIN_FIXTURE_FLIP", "")
if flip:
    setting, target = flip.split(":")
    if setting in settings:
        data = bytearray(files[target])
        data[len(data) // 2] ^= 0x01
        files[target] = bytes(data)
if os.environ.get("PIN_FIXTURE_EXTRA"):
    files["g_l.txt"] = b"0.3\r\n"
files.pop(os.environ.get("PIN_FIXTURE_DROP", ""), None)
for f, data in files.items():
    with open(os.path.join(out, f), "wb") as stream:
        stream.write(data)
'''


class ResultPinsFixture(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="result_pins_")
        self.programs = os.path.join(self.dir, "apps")
        os.makedirs(self.programs)
        for program in result_pins.PROGRAMS:
            path = os.path.join(self.programs, program)
            with open(path, "w") as f:
                f.write(FAKE_PROGRAM)
            os.chmod(path, 0o755)
        self.pins = os.path.join(self.dir, "pins", "result_pins.txt")
        self.assertEqual(self.tool("update").returncode, 0)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def tool(self, action, *programs, **environment):
        env = {k: v for k, v in os.environ.items() if not k.startswith("PIN_FIXTURE_")}
        env.update(environment)
        return subprocess.run([sys.executable, os.path.join(TOOLS, "result_pins.py"), action,
                               "--programs", self.programs, "--pins", self.pins, *programs],
                              capture_output=True, text=True, env=env, timeout=120)

    def reported(self, run):
        return [line for line in run.stderr.splitlines() if " sha256 " in line or ": written," in line
                or ": pinned," in line]

    def test_the_pins_hold_for_unchanged_files(self):
        check = self.tool("check")
        self.assertEqual(check.returncode, 0, check.stderr)
        self.assertIn("36 result files as pinned", check.stdout)  # 4 programs, 3 calibrations, 3 files

    def test_each_change_is_named_and_nothing_else(self):
        cases = [
            # (what changes, environment, programs checked, the lines expected)
            ("one byte of one file of one calibration", {"PIN_FIXTURE_FLIP": "tau=1.5:g_k.txt"}, (),
             ["egm_labor tau_1.5 g_k.txt: sha256 moved", "egm_nolabor tau_1.5 g_k.txt: sha256 moved",
              "vfi_labor tau_1.5 g_k.txt: sha256 moved", "vfi_nolabor tau_1.5 g_k.txt: sha256 moved"]),
            ("the same, one program checked", {"PIN_FIXTURE_FLIP": "delta=0.1:value.txt"}, ("vfi_labor",),
             ["vfi_labor log_beta_0.95_delta_0.1 value.txt: sha256 moved"]),
            ("a file more", {"PIN_FIXTURE_EXTRA": "1"}, ("egm_labor",),
             [f"egm_labor {c} g_l.txt: written, not pinned" for c in sorted(result_pins.CALIBRATIONS)]),
            ("a file less", {"PIN_FIXTURE_DROP": "grid_k.txt"}, ("egm_nolabor",),
             [f"egm_nolabor {c} grid_k.txt: pinned, not written any more" for c in sorted(result_pins.CALIBRATIONS)]),
        ]
        for what, environment, programs, expected in cases:
            with self.subTest(what):
                check = self.tool("check", *programs, **environment)
                self.assertEqual(check.returncode, 1, check.stderr)
                lines = self.reported(check)
                self.assertEqual(len(lines), len(expected), check.stderr)
                for line, start in zip(lines, expected):
                    self.assertIn(start, line)
                self.assertIn("tools/result_pins.py update", check.stderr)

    def test_a_failed_run_fails_the_check_and_writes_no_pins(self):
        with open(self.pins, "rb") as f:
            before = f.read()
        for action in ("check", "update"):
            with self.subTest(action):
                run = self.tool(action, "vfi_nolabor", PIN_FIXTURE_FAIL="1")
                self.assertEqual(run.returncode, 1)
                self.assertIn("vfi_nolabor baseline: exit status 1: fake: error: cannot write value.txt", run.stderr)
                with open(self.pins, "rb") as f:
                    self.assertEqual(f.read(), before)

    def test_update_rewrites_the_pins_of_the_programs_run_and_says_what_moved(self):
        update = self.tool("update", "egm_labor", PIN_FIXTURE_FLIP="tau=1.5:value.txt")
        self.assertEqual(update.returncode, 0, update.stderr)
        self.assertIn("egm_labor tau_1.5 value.txt: sha256 moved", update.stdout)
        self.assertIn("1 pins changed", update.stdout)
        # The new pins hold for the changed program; the others' pins were kept.
        self.assertEqual(self.tool("check", "egm_labor", PIN_FIXTURE_FLIP="tau=1.5:value.txt").returncode, 0)
        self.assertEqual(self.tool("check", "vfi_labor", "egm_nolabor").returncode, 0)
        self.assertEqual(self.tool("check", "egm_labor").returncode, 1)

    def test_a_pins_file_that_cannot_be_read_is_named_with_its_line(self):
        with open(self.pins, "a") as f:
            f.write("vfi_labor baseline value.txt 1234\n")
        check = self.tool("check", "vfi_labor")
        self.assertEqual(check.returncode, 1)
        self.assertRegex(check.stderr, r"result_pins\.txt:\d+: not 'program calibration file sha256'")


class Differences(unittest.TestCase):
    def test_only_the_programs_checked_are_compared(self):
        a = PinKey("vfi_labor", "baseline", "value.txt")
        b = PinKey("egm_labor", "baseline", "value.txt")
        pinned = {a: "0" * 64, b: "1" * 64}
        self.assertEqual(result_pins.differences(pinned, {a: "0" * 64}, ("vfi_labor",)), [])
        self.assertEqual(len(result_pins.differences(pinned, {a: "0" * 64}, ("vfi_labor", "egm_labor"))), 1)

    def test_usage_errors_name_the_argument(self):
        for argv, message in ((["check", "vfi"], "unknown program 'vfi'"),
                              (["check", "--timeout", "0"], "--timeout must be at least 1")):
            with self.subTest(argv), redirect_stderr(io.StringIO()) as err, redirect_stdout(io.StringIO()):
                with self.assertRaises(SystemExit) as stop:
                    result_pins.main(argv)
                self.assertEqual(stop.exception.code, 2)
                self.assertIn(message, err.getvalue())


if __name__ == "__main__":
    unittest.main()
