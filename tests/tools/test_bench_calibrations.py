"""Tests of the calibration benchmark: its argument checks, its table (the
cost per iteration from the runs at N and 2N, the ratio round by round, the
limits and verdicts) and the whole script on a fake program whose loop
converges early for one calibration and fails for another. Nothing here is
timed.

Run: /usr/bin/python3 -m unittest discover -s tests/tools -p 'test_bench_cal*.py' -v
"""

import csv
import os
import stat
import sys
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
TOOLS = os.path.join(SOURCE, "tools")
sys.path.insert(0, os.path.join(SOURCE, "python"))
sys.path.insert(0, HERE)

from growth_solvers.bench import calibration_costs  # noqa: E402
import deadline  # noqa: E402
import temp_dir_case  # noqa: E402

# The fake program takes a fraction of a second a run; the script runs it a
# few dozen times.
SCRIPT_SECONDS = 180
SCRIPT = os.path.join(TOOLS, "bench_calibrations.sh")


class TempDirTest(temp_dir_case.TempDirTest):
    prefix = "bench_calibrations_test_"


class ArgumentTest(TempDirTest):
    def test_bad_arguments_exit_2_before_anything_is_built(self):
        cases = [
            (["--nk", "1e3"], "--nk needs a whole number"),
            (["--nz"], "--nz needs a value"),
            (["--repeats", "0"], "--repeats needs a whole number of at least 1"),
            (["--split", "egm_nolabor"], "--split needs PROGRAM=N"),
            (["--split", "egm_nolabour=100"], "--split needs PROGRAM=N with one of"),
            (["--split", "vfi_labor=x"], "--split needs a whole number"),
            (["--split", "vfi_labor=2"], "--split needs N of at least 5"),
            (["--calibration", "beta"], "--calibration needs KEY=VALUE"),
            (["--calibration", "beta=0.95,"], "--calibration needs KEY=VALUE"),
            (["--calibration", "beta=0.95,nk=300"], "the script sets nk itself"),
            (["--calibration", "max_iterations=10"], "the script sets max_iterations itself"),
            (["--threads", "4"], "unknown option '--threads'"),
            (["vfi_labour"], "unknown program 'vfi_labour'"),
        ]
        builds = self.path("build")
        for args, message in cases:
            with self.subTest(args=args):
                run = deadline.run(["bash", SCRIPT, "--no-build", "--build-root", builds, *args], SCRIPT_SECONDS,
                                   cwd=self.dir)
                self.assertEqual(run.returncode, 2, run.stdout + run.stderr)
                self.assertIn(message, run.stderr)
                self.assertTrue(run.stderr.startswith("bench_calibrations: "), run.stderr)
                self.assertFalse(os.path.exists(builds), "a build was started")

    def test_help_describes_the_options_and_exits_0(self):
        run = deadline.run(["bash", SCRIPT, "--help"], SCRIPT_SECONDS)
        self.assertEqual(run.returncode, 0, run.stderr)
        for option in ("--split PROGRAM=N", "--calibration KEYS", "--repeats N", "max_iterations", "Exit status"):
            self.assertIn(option, run.stdout)


class MachineReportTest(TempDirTest):
    """The commit line names the tree the measured builds come from, which is
    not the script's own when --build-root points at another worktree's."""

    def commit_line(self, source_dir, build_root):
        support = os.path.join(TOOLS, "bench_support.sh")
        script = f'bench_name=t; source_dir="{source_dir}"; build_root="{build_root}"; source "{support}"; machine_report'
        run = deadline.run(["bash", "-c", script], SCRIPT_SECONDS)
        self.assertEqual(run.returncode, 0, run.stderr)
        return next(line for line in run.stdout.splitlines() if line.startswith("commit:"))

    def test_commit_of_the_tree_the_builds_were_configured_from(self):
        other = self.path("other tree")
        os.makedirs(os.path.join(other, "build", "release"))
        with open(os.path.join(other, "build", "release", "CMakeCache.txt"), "w") as cache:
            cache.write(f"CMAKE_HOME_DIRECTORY:INTERNAL={other}\n")
        own = os.path.dirname(TOOLS)
        cases = [
            (os.path.join(other, "build"), f"(of {other}, the tree the measured builds were configured from)"),
            (self.path("no builds"), None),
        ]
        for build_root, note in cases:
            with self.subTest(build_root=build_root):
                line = self.commit_line(own, build_root)
                if note is None:
                    self.assertNotIn("the tree the measured builds", line)
                else:
                    self.assertTrue(line.endswith(note), line)


def four_runs(program, calibration, split, round_, cal, default, loop="value iteration", status="capped"):
    """The four runs of a round: cal and default are ((wall, cpu) at N, (wall, cpu) at 2N)."""
    runs = []
    for role, figures in (("calibration", cal), ("default", default)):
        for iterations, (wall, cpu) in zip((split, 2 * split), figures):
            runs.append({"program": program, "calibration": calibration, "split": str(split), "round": str(round_),
                         "role": role, "iterations": str(iterations), "status": status, "loop": loop,
                         "wall": str(wall), "cpu": str(cpu)})
    return runs


class TableTest(TempDirTest):
    def test_cost_per_iteration_ratio_by_round_and_verdicts(self):
        runs = (
            # Fixed costs of 1 s and 3 s drop out: 0.02 against 0.01 s an iteration, 2.0.
            four_runs("vfi_labor", "beta=0.95", 100, 1, ((3.0, 3.0), (5.0, 5.0)), ((1.0, 1.0), (2.0, 2.0)))
            # Rounds 1.05, 1.20, 1.10: the median 1.10, within 10 % only just.
            + four_runs("egm_nolabor", "alpha=0.3", 10, 1, ((1.0, 1.0), (1.105, 1.105)), ((1.0, 1.0), (1.1, 1.1)))
            + four_runs("egm_nolabor", "alpha=0.3", 10, 2, ((1.0, 1.0), (1.12, 1.12)), ((1.0, 1.0), (1.1, 1.1)))
            + four_runs("egm_nolabor", "alpha=0.3", 10, 3, ((1.0, 1.0), (1.11, 1.11)), ((1.0, 1.0), (1.1, 1.1)))
            # 1.2 is over 10 % but within the 25 % of tau other than 2; tau=2 itself keeps 10 %.
            + four_runs("egm_nolabor", "tau=1.5", 10, 1, ((0.0, 0.0), (1.2, 1.2)), ((0.0, 0.0), (1.0, 1.0)))
            + four_runs("egm_nolabor", "beta=0.9,tau=2", 10, 1, ((0.0, 0.0), (1.2, 1.2)), ((0.0, 0.0), (1.0, 1.0)))
            # The wall ratio is its own: 3.0 against the CPU's 1.0.
            + four_runs("egm_labor", "delta=0.1", 10, 1, ((0.0, 0.0), (3.0, 1.0)), ((0.0, 0.0), (1.0, 1.0)),
                        loop="fixed-labor stage")
        )
        table = {(row["program"], row["calibration"]): row for row in calibration_costs.rows(runs)}
        beta = table[("vfi_labor", "beta=0.95")]
        self.assertAlmostEqual(beta["seconds"], 0.02)
        self.assertAlmostEqual(beta["default_seconds"], 0.01)
        self.assertAlmostEqual(beta["cpu_ratio"][0], 2.0)
        self.assertEqual(beta["verdict"], "OVER")
        alpha = table[("egm_nolabor", "alpha=0.3")]
        self.assertEqual(alpha["rounds"], 3)
        for got, expected in zip(alpha["cpu_ratio"], (1.10, 1.05, 1.20)):
            self.assertAlmostEqual(got, expected)
        self.assertEqual(alpha["verdict"], "within")
        self.assertEqual((table[("egm_nolabor", "tau=1.5")]["limit"], table[("egm_nolabor", "tau=1.5")]["verdict"]),
                         (0.25, "within"))
        self.assertEqual((table[("egm_nolabor", "beta=0.9,tau=2")]["limit"],
                          table[("egm_nolabor", "beta=0.9,tau=2")]["verdict"]), (0.10, "OVER"))
        delta = table[("egm_labor", "delta=0.1")]
        self.assertAlmostEqual(delta["wall_ratio"][0], 3.0)
        self.assertAlmostEqual(delta["cpu_ratio"][0], 1.0)
        self.assertEqual(delta["loop"], "fixed-labor stage")

    def test_rounds_that_did_not_all_stop_at_the_cap_give_no_figure(self):
        cases = [
            ("one run converged", lambda runs: runs[3].update(status="converged")),
            ("one run missing", lambda runs: runs.pop(2)),
            ("the default stopped in another loop", lambda runs: runs[3].update(loop="stage loop")),
        ]
        for name, spoil in cases:
            with self.subTest(name):
                runs = four_runs("egm_labor", "tau=3", 10, 1, ((0.0, 0.0), (1.0, 1.0)), ((0.0, 0.0), (1.0, 1.0)))
                spoil(runs)
                (row,) = calibration_costs.rows(runs)
                self.assertEqual((row["rounds"], row["verdict"]), (0, "no figure"))

    def test_exit_status_and_printed_table(self):
        good = four_runs("vfi_labor", "tau=1", 10, 1, ((0.0, 0.0), (1.0, 1.0)), ((0.0, 0.0), (1.0, 1.0)))
        failed = [dict(good[0], calibration="beta=2", round="0", role="probe", status="failed")]
        for name, runs, status in (("all measured", good, 0), ("a failed run", good + failed, 1)):
            with self.subTest(name):
                path = self.path("runs.tsv")
                with open(path, "w", newline="") as f:
                    writer = csv.DictWriter(f, calibration_costs.RAW_FIELDS, delimiter="\t")
                    writer.writeheader()
                    writer.writerows(runs)
                run = deadline.run([sys.executable, os.path.join(TOOLS, "calibration_costs.py"), path], SCRIPT_SECONDS)
                self.assertEqual(run.returncode, status, run.stderr)
                self.assertIn("| vfi_labor | tau=1 | 10 | value iteration | 0.1 | 0.1 | 1.00 (1.00-1.00)", run.stdout)


# A stand-in for a program: its loop converges after 100 iterations, after 30
# with beta=0.95, and a calibration with beta=2 is refused; capped earlier, it
# stops as the programs do (exit status 3, the loop named on standard error).
FAKE_PROGRAM = textwrap.dedent("""\
    #!{python}
    import sys
    args = sys.argv[1:]
    keys = dict(args[i + 1].split("=", 1) for i, a in enumerate(args) if a == "--set")
    if keys.get("beta") == "2":
        print("fake: beta = 2 is out of range", file=sys.stderr)
        sys.exit(2)
    cap = int(keys["max_iterations"])
    converges_after = 30 if keys.get("beta") == "0.95" else 100
    if cap < converges_after:
        print(f"fake: value iteration stopped without converging after {{cap}} iterations "
              "(max_iterations reached): last distance 1, tolerance 1e-06", file=sys.stderr)
        sys.exit(3)
    """)


class ScriptTest(TempDirTest):
    def test_split_halved_for_an_early_convergence_and_a_failed_calibration(self):
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        apps = self.path("build", "release", "apps")
        os.makedirs(apps)
        exe = os.path.join(apps, "vfi_labor")
        with open(exe, "w") as f:
            f.write(FAKE_PROGRAM.format(python=python))
        os.chmod(exe, os.stat(exe).st_mode | stat.S_IXUSR)
        run = deadline.run(["bash", SCRIPT, "--no-build", "--build-root", self.path("build"), "--repeats", "2",
                            "--split", "vfi_labor=40", "--calibration", "alpha=0.3", "--calibration", "beta=0.95",
                            "--calibration", "beta=2", "--out", self.path("runs.tsv"), "vfi_labor"], SCRIPT_SECONDS)
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("vfi_labor beta=2 at max_iterations=80 ended with status 2", run.stderr)
        self.assertIn("| vfi_labor | alpha=0.3 | 40 | value iteration |", run.stdout)
        # 2N below 30: N = 10.
        self.assertIn("| vfi_labor | beta=0.95 | 10 | value iteration |", run.stdout)
        self.assertIn("| vfi_labor | beta=2 | 40 | - | - | - | - | - | 10% | no figure |", run.stdout)
        with open(self.path("runs.tsv"), newline="") as f:
            runs = list(csv.DictReader(f, delimiter="\t"))
        measured = [(r["calibration"], r["round"], r["role"], r["iterations"]) for r in runs if r["role"] != "probe"]
        # Two rounds of four runs each, the calibration first in the first round.
        self.assertEqual(measured[:8], [("alpha=0.3", "1", "calibration", "40"), ("alpha=0.3", "1", "default", "40"),
                                        ("alpha=0.3", "1", "calibration", "80"), ("alpha=0.3", "1", "default", "80"),
                                        ("alpha=0.3", "2", "default", "40"), ("alpha=0.3", "2", "calibration", "40"),
                                        ("alpha=0.3", "2", "default", "80"), ("alpha=0.3", "2", "calibration", "80")])
        self.assertEqual(len(measured), 16)


if __name__ == "__main__":
    unittest.main()
