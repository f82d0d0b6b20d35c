"""The tools on the real output of built programs.

TOOLS_PROGRAM_DIR names the folder of the executables, TOOLS_PROGRAMS the
programs to run (blank-separated, e.g. "egm_nolabor vfi_labor") and TOOLS_NK
their grid (solve_all.sh passes it to every program as --set nk=N; the
programs' default without it). CTest sets them in the builds that run the
program tests on a small grid. Without the first two the tests are skipped.
"""

import csv
import json
import math
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
TOOLS = os.path.join(SOURCE, "tools")
sys.path.insert(0, os.path.join(SOURCE, "python"))
sys.path.insert(0, HERE)

import deadline  # noqa: E402

# The programs on a grid of 200 points take about 50 s one after the other (vfi_labor some
# 35 of them) and the figures a few seconds: the deadlines are some ten times
# that, for a machine of 2 cores running several tests at once.
PROGRAM_SECONDS = 300
SOLVE_SECONDS = 600
FIGURES_SECONDS = 300

PROGRAM_DIR = os.environ.get("TOOLS_PROGRAM_DIR", "")
PROGRAMS = os.environ.get("TOOLS_PROGRAMS", "").split()
NK = int(os.environ.get("TOOLS_NK") or 0)
DEFAULT_NK = 1000


@unittest.skipUnless(PROGRAM_DIR and PROGRAMS, "TOOLS_PROGRAM_DIR and TOOLS_PROGRAMS not set")
class ToolsOnProgramsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="tools_programs_")
        cls.results = os.path.join(cls.dir, "results")
        try:
            cls.solve = deadline.run(["bash", os.path.join(TOOLS, "solve_all.sh"), "--bin", PROGRAM_DIR,
                                      "--results", cls.results, "--timeout", str(PROGRAM_SECONDS),
                                      *(["--set", f"nk={NK}"] if NK else []), *PROGRAMS],
                                     SOLVE_SECONDS)
        except BaseException:
            shutil.rmtree(cls.dir)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def test_every_program_runs_and_is_summarized(self):
        self.assertEqual(self.solve.returncode, 0, self.solve.stderr[-3000:])
        with open(os.path.join(self.results, "summary.csv"), newline="") as f:
            rows = {r["program"]: r for r in csv.DictReader(f)}
        self.assertEqual(sorted(rows), sorted(PROGRAMS))
        for name, row in rows.items():
            with self.subTest(program=name):
                self.assertEqual(row["status"], "ok")
                for column in ("elapsed_seconds", "cpu_seconds", "mean_log10_euler_path", "max_log10_euler_grid"):
                    self.assertTrue(math.isfinite(float(row[column])), column)
                # The path is seeded from the time of day: bounds that hold for every seed
                # (the means lie within 0.1 of each other over all 86400 seeds).
                self.assertLess(float(row["mean_log10_euler_path"]), 0.0)
                self.assertGreaterEqual(float(row["max_log10_euler_grid"]), float(row["mean_log10_euler_path"]) - 3)
                self.assertRegex(row["iterations"], r"^(\d+|>=\d+|<50)$")
                # solve_all.sh passed the grid on: the run's record says so.
                with open(os.path.join(self.results, name, "summary.json")) as f:
                    self.assertEqual(json.load(f)["configuration"]["nk"], NK or DEFAULT_NK)
                transcript = os.path.join(self.results, name, "transcript.txt")
                with open(transcript, "rb") as f:
                    self.assertTrue(f.read().endswith(b"End of the program\r\n  \r\n"))

    def test_result_files_read_in_their_layouts(self):
        import numpy as np
        from growth_solvers.solution import read_result_folder
        for name in PROGRAMS:
            with self.subTest(program=name):
                s = read_result_folder(os.path.join(self.results, name))
                nk = NK or DEFAULT_NK
                self.assertEqual((s.nk, s.nz), (nk, 41))
                self.assertEqual(s.g_l is not None, s.model == "labor")
                for table in (s.value, s.g_k, s.g_c, s.euler_errors):
                    self.assertEqual(table.shape, (nk, 41))
                    self.assertFalse(np.isnan(table).any())
                self.assertTrue((s.g_c > 0).all())
                self.assertTrue((abs(s.g_k - s.grid[:, None]) < 0.1 * s.grid[-1]).all())

    def test_figures(self):
        run = deadline.run(["/usr/bin/python3", os.path.join(TOOLS, "figures.py"), self.results], FIGURES_SECONDS)
        self.assertEqual(run.returncode, 0, run.stderr)
        written = run.stdout.split()
        for name in PROGRAMS:
            for figure in ("value.png", "policies.png", "euler_errors.png"):
                self.assertIn(os.path.join(self.results, name, "figures", figure), written)
        for path in written:
            with open(path, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")


@unittest.skipUnless(PROGRAM_DIR and {"vfi_nolabor", "egm_nolabor"} <= set(PROGRAMS),
                     "TOOLS_PROGRAM_DIR and TOOLS_PROGRAMS with both programs of the model without labor not set")
class ComparisonOffTheBaselineTest(unittest.TestCase):
    def test_the_value_of_both_methods_agrees_at_another_beta(self):
        import numpy as np
        from growth_solvers import result_figures
        from growth_solvers.solution import read_result_folder
        with tempfile.TemporaryDirectory(prefix="tools_beta_") as results:
            solutions = []
            for name in ("vfi_nolabor", "egm_nolabor"):
                folder = os.path.join(results, name)
                run = deadline.run([os.path.join(PROGRAM_DIR, name), "--set", "nk=100", "--set", "nz=3", "--set",
                                    "beta=0.95", "--set", "seed=3", "--output-dir", folder, "--summary",
                                    os.path.join(folder, "summary.json")], PROGRAM_SECONDS)
                self.assertEqual(run.returncode, 0, run.stderr)
                solutions.append(read_result_folder(folder))
            vfi, egm = solutions
            title, a, b = result_figures._compare_rows(vfi, egm)[0]
            self.assertTrue(title.startswith("value"))
            # The methods differ by their discretisation only: far less than the 1 - beta
            # of the baseline (0.0104 against 0.05) would make them.
            self.assertLess(np.abs(b - a).max(), 1e-3 * np.abs(a).max())


if __name__ == "__main__":
    unittest.main()
