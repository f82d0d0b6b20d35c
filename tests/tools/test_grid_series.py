"""Tests of the grid-series benchmark: its argument checks, its table (the
iterations, the cost per point-iteration, the speed-ups, the file check and
the exit status), its decision whether a run may start under the memory limit,
its figure, and the whole script on fake programs that run out of memory, of
time, or write different files. Nothing here is timed.

Run: /usr/bin/python3 -m unittest discover -s tests/tools -p 'test_grid*.py' -v
"""

import csv
import json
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

import deadline  # noqa: E402
import temp_dir_case  # noqa: E402
from growth_solvers.bench import grid_series  # noqa: E402

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# The fake programs take well under a second each; ten times that and more on
# a busy machine of 2 cores. The figures take a few seconds.
SCRIPT_SECONDS = 120
FIGURE_SECONDS = 120


class TempDirTest(temp_dir_case.TempDirTest):
    prefix = "grid_series_test_"


class ArgumentTest(TempDirTest):
    def test_bad_arguments_exit_2_before_anything_is_built(self):
        cases = [
            ("bench_grid_series.sh", ["--nk", "500,,1000"], "--nk needs whole numbers"),
            ("bench_grid_series.sh", ["--nk", "1e4"], "--nk needs whole numbers"),
            ("bench_grid_series.sh", ["--nk"], "--nk needs a value"),
            ("bench_grid_series.sh", ["--threads", "1,0"], "at least 1"),
            ("bench_grid_series.sh", ["--threads", "all"], "--threads needs whole numbers"),
            ("bench_grid_series.sh", ["--max-memory-mb", "2G"], "--max-memory-mb needs a whole number"),
            ("bench_grid_series.sh", ["--timeout", "-5"], "--timeout needs a whole number"),
            ("bench_grid_series.sh", ["--set", "nz"], "--set needs KEY=VALUE"),
            ("bench_grid_series.sh", ["--set", "nk=300"], "sets nk and seed itself"),
            ("bench_grid_series.sh", ["--repeats", "0"], "--repeats needs a whole number of at least 1"),
            ("bench_grid_series.sh", ["--literal-nk", "150"], "unknown option '--literal-nk'"),
            ("bench_grid_series.sh", ["egm_nolabour"], "unknown program 'egm_nolabour'"),
            ("bench_programs.sh", ["--repeats", "0"], "--repeats needs a whole number"),
            ("bench_programs.sh", ["--threads", "1,,4"], "--threads needs whole numbers"),
            ("bench_programs.sh", ["--fast"], "unknown option '--fast'"),
        ]
        builds = self.path("build")
        for script, args, message in cases:
            with self.subTest(script=script, args=args):
                # --no-build: a case that was accepted after all ends at once, not in a build.
                run = deadline.run(["bash", os.path.join(TOOLS, script), "--no-build", "--build-root", builds, *args],
                                   SCRIPT_SECONDS, cwd=self.dir)
                self.assertEqual(run.returncode, 2, run.stdout + run.stderr)
                self.assertIn(message, run.stderr)
                self.assertTrue(run.stderr.startswith(script.removesuffix(".sh") + ": "), run.stderr)
                self.assertFalse(os.path.exists(builds), "a build was started")

    def test_help_describes_the_options_and_exits_0(self):
        run = deadline.run(["bash", os.path.join(TOOLS, "bench_grid_series.sh"), "--help"], SCRIPT_SECONDS)
        self.assertEqual(run.returncode, 0, run.stderr)
        for option in ("--nk LIST", "--threads LIST", "--max-memory-mb MB", "--timeout SECONDS", "Exit status"):
            self.assertIn(option, run.stdout)


def loops(*pairs):
    return [{"loop": name, "iterations": count, "converged": True} for name, count in pairs]


class LoopIterationTest(unittest.TestCase):
    def test_iterations_of_each_program(self):
        cases = [
            ("vfi", loops(("value iteration", 753)), (753, "753 sweeps")),
            ("egm_nolabor", loops(("endogenous-grid iteration", 988)), (988, "988 iterations")),
            # One pass: two Bellman steps.
            ("egm_labor one pass", loops(("fixed-labor stage", 1251), ("endogenous-grid stage", 260), ("stage loop", 1)),
             (1251 + 260 + 2, "1251 fixed + 260 stage + 2 Bellman")),
            # A stage in each of two passes adds up; three Bellman steps.
            ("egm_labor two passes", loops(("fixed-labor stage", 1000), ("endogenous-grid stage", 200),
                                           ("endogenous-grid stage", 50), ("stage loop", 2)),
             (1253, "1000 fixed + 250 stage + 3 Bellman")),
            ("no loops", [], (None, "")),
        ]
        for name, record, expected in cases:
            with self.subTest(name):
                self.assertEqual(grid_series.loop_iterations(record), expected)


RAW_HEADER = "\t".join(grid_series.RAW_FIELDS)


class SeriesFixture(TempDirTest):
    """A record of runs as the script writes it, with their summaries."""

    def write_runs(self, runs):
        lines = [RAW_HEADER]
        os.makedirs(self.path("runs"), exist_ok=True)
        for run in runs:
            fields = {key: "" for key in grid_series.RAW_FIELDS}
            fields.update({key: str(value) for key, value in run.items() if key != "summary"})
            if "summary" in run:
                os.makedirs(self.path("runs", run["run"]), exist_ok=True)
                with open(self.path("runs", run["run"], "summary.json"), "w") as f:
                    json.dump(run["summary"], f)
            lines.append("\t".join(fields[key] for key in grid_series.RAW_FIELDS))
        with open(self.path("runs.tsv"), "w") as f:
            f.write("\n".join(lines) + "\n")
        return grid_series.read_raw(self.path("runs.tsv"))

    @staticmethod
    def ok_run(program, nk, build, threads, solve, iterations, checksums="value.txt:aa", peak_kb=10240,
               summary=True):
        run = {"program": program, "nk": nk, "build": build, "threads": threads, "status": "ok",
               "wall_s": solve + 0.5, "user_s": solve * threads, "system_s": 0.25,
               "peak_kb": peak_kb, "checksums": checksums, "run": f"{program}_nk{nk}_{build}_t{threads}"}
        if summary:
            run["summary"] = {"program": program, "elapsed_seconds": solve,
                              "loops": loops(("value iteration", iterations))}
        return run


class TableTest(SeriesFixture):
    def test_cost_per_point_iteration_speed_up_and_file_check(self):
        raw = self.write_runs([
            self.ok_run("vfi_nolabor", 1000, "parallel", 1, 8.0, 800),
            self.ok_run("vfi_nolabor", 1000, "parallel", 15, 0.5, 800),
            self.ok_run("vfi_nolabor", 1000, "release", 1, 7.5, 800),
            # Without a one-thread run of the parallel build the release run is the reference.
            self.ok_run("egm_nolabor", 2000, "release", 1, 3.0, 1000),
            self.ok_run("egm_nolabor", 2000, "parallel", 4, 1.5, 1000, checksums="value.txt:bb"),
        ])
        rows = grid_series.table_rows(raw, self.dir)
        one, fifteen, release, egm_release, egm_four = rows
        self.assertAlmostEqual(one["s_per_point_iteration"], 8.0 / (1000 * 800))
        self.assertEqual((one["iterations"], one["iterations_detail"]), (800, "800 sweeps"))
        self.assertAlmostEqual(one["cpu_s"], 8.25)
        self.assertAlmostEqual(one["peak_mb"], 10.0)
        self.assertEqual([row["speedup_solve"] for row in rows[:3]], [1.0, 16.0, 8.0 / 7.5])
        self.assertAlmostEqual(fifteen["speedup_wall"], 8.5 / 1.0)
        self.assertEqual([row["files"] for row in rows], ["same"] * 3 + ["DIFFER"] * 2)
        self.assertEqual((egm_release["speedup_solve"], egm_four["speedup_solve"]), (1.0, 2.0))
        self.assertEqual(grid_series.exit_status(rows), 1)

    def test_growth_of_cost_and_memory_from_the_reference_size(self):
        # (seconds per point-iteration by nk; the reference size; (cost, memory) ratios by nk);
        # the peak memory is nk MB. Each thread count is measured against its own run.
        cases = [
            ({500: 0.5e-6, 1000: 1e-6, 4000: 2e-6}, 1000, {500: (0.5, 0.5), 1000: (1.0, 1.0), 4000: (2.0, 4.0)}),
            # Without nk = 1000 the smallest size is the reference.
            ({2000: 1e-6, 4000: 1e-6}, 2000, {2000: (1.0, 1.0), 4000: (1.0, 2.0)}),
        ]
        for costs, reference, expected in cases:
            with self.subTest(sizes=sorted(costs)):
                runs = [self.ok_run("egm_labor", nk, "parallel", threads, per_point * nk * 100 / threads, 100,
                                    peak_kb=nk * 1024)
                        for nk, per_point in costs.items() for threads in (1, 4)]
                rows = grid_series.table_rows(self.write_runs(runs), self.dir)
                self.assertEqual(grid_series.reference_size(rows), reference)
                got = {(row["nk"], row["threads"]): (round(row["cost_ratio"], 9), round(row["memory_ratio"], 9))
                       for row in rows}
                self.assertEqual(got, {(nk, threads): ratios for nk, ratios in expected.items() for threads in (1, 4)})

    def test_repeats_give_medians_the_largest_peak_and_their_own_file_check(self):
        def repeat(solve, peak_mb, checksums="value.txt:aa", status="ok"):
            run = self.ok_run("vfi_labor", 1000, "parallel", 15, solve, 700, checksums=checksums, peak_kb=peak_mb * 1024)
            run["run"] = f"vfi_labor_{solve}_{peak_mb}_{checksums}"
            if status != "ok":
                run.update(status=status, detail="stopped after 60 s")
            return run

        cases = [
            ("median of three", [repeat(3.0, 100), repeat(1.0, 120), repeat(2.0, 110)],
             ("ok", 3, 2.0, 2.0 / (1000 * 700), 120.0, "same")),
            ("median of two", [repeat(3.0, 100), repeat(1.0, 100)], ("ok", 2, 2.0, 2.0 / (1000 * 700), 100.0, "same")),
            ("files differ between repeats", [repeat(3.0, 100), repeat(1.0, 100, checksums="value.txt:bb")],
             ("ok", 2, 2.0, 2.0 / (1000 * 700), 100.0, "DIFFER")),
            ("one repeat out of time", [repeat(3.0, 100), repeat(1.0, 100, status="timeout")],
             ("timeout", 2, None, None, 100.0, "")),
        ]
        for name, runs, expected in cases:
            with self.subTest(name):
                rows = grid_series.table_rows(self.write_runs(runs), self.dir)
                self.assertEqual(len(rows), 1)
                row = rows[0]
                self.assertEqual((row["status"], row["repeats"], row["solve_s"], row["s_per_point_iteration"],
                                  row["peak_mb"], row["files"]), expected)

    def test_exit_status_counts_failures_not_the_limits(self):
        limited = [self.ok_run("egm_labor", 1000, "parallel", 1, 3.0, 1500),
                   {"program": "egm_labor", "nk": 2000, "build": "parallel", "threads": 1, "status": "over-limit",
                    "detail": "stopped at 4000 MB > limit 3800 MB", "wall_s": 2.0, "user_s": 2.0, "system_s": 0.1,
                    "peak_kb": 4096000, "run": "egm_labor_nk2000_parallel_t1"},
                   {"program": "egm_labor", "nk": 4000, "build": "parallel", "threads": 1, "status": "skipped",
                    "detail": "over the memory limit already at nk=2000"}]
        cases = [
            ("limits only", limited, 0),
            ("a failed run", limited + [{"program": "vfi_labor", "nk": 500, "build": "parallel", "threads": 1,
                                         "status": "failed", "detail": "exit status 3: did not converge",
                                         "wall_s": 1.0, "user_s": 1.0, "system_s": 0.0, "peak_kb": 2048,
                                         "run": "vfi_labor_nk500_parallel_t1"}], 1),
            ("a timeout", limited + [{"program": "vfi_labor", "nk": 500, "build": "parallel", "threads": 1,
                                      "status": "timeout", "detail": "stopped after 60 s"}], 1),
            # A run that says it ended well but left no summary cannot be counted.
            ("no summary", [{**self.ok_run("egm_labor", 1000, "parallel", 1, 3.0, 1500, summary=False),
                             "run": "egm_labor_without_summary"}], 1),
            ("a summary without loops", [{**self.ok_run("egm_labor", 1000, "parallel", 1, 3.0, 1500),
                                          "run": "egm_labor_without_loops",
                                          "summary": {"program": "egm_labor", "elapsed_seconds": 3.0}}], 1),
        ]
        for name, runs, expected in cases:
            with self.subTest(name):
                rows = grid_series.table_rows(self.write_runs(runs), self.dir)
                self.assertEqual(grid_series.exit_status(rows), expected)
                for row in rows:
                    if row["status"] != "ok":
                        self.assertIsNone(row["s_per_point_iteration"])
                        self.assertIsNone(row["speedup_solve"])

    def test_report_writes_the_table_csv_and_json(self):
        self.write_runs([self.ok_run("vfi_nolabor", 1000, "parallel", 1, 8.0, 800),
                         self.ok_run("vfi_nolabor", 1000, "parallel", 15, 0.5, 800)])
        with open(self.path("settings.txt"), "w") as f:
            f.write("date:      2026-12-24T12:00:00Z\nload:      3.1 2.0 1.5 (1, 5, 15 min)\n")
        with open(os.devnull, "w") as quiet:
            stdout, sys.stdout = sys.stdout, quiet
            try:
                status = grid_series.report(self.path("runs.tsv"), self.dir)
            finally:
                sys.stdout = stdout
        self.assertEqual(status, 0)
        with open(self.path("grid_series.md")) as f:
            table = f.read().splitlines()
        self.assertEqual(len(table), 4)
        self.assertIn("| vfi_nolabor | 1000 | 15 | 1 | 1.00 | 7.75 | 0.50 | 800 sweeps | 625 | 1.00 | 10 | 1.00 "
                      "| 16.0x | same | ok |", table)
        with open(self.path("grid_series.csv"), newline="") as f:
            rows = list(csv.DictReader(f))
        self.assertEqual(float(rows[0]["s_per_point_iteration"]), 1e-05)
        with open(self.path("grid_series.json")) as f:
            record = json.load(f)
        self.assertEqual(record["settings"]["date"], "2026-12-24T12:00:00Z")
        self.assertEqual(record["runs"][1]["speedup_solve"], 16.0)


class ComparisonTest(TempDirTest):
    def test_each_run_of_both_series_before_and_after(self):
        fields = ["program", "nk", "build", "threads", "status", "s_per_point_iteration", "solve_s", "peak_mb",
                  "checksums"]
        before = [dict(zip(fields, row)) for row in [
            ("egm_labor", "1000", "release", "1", "ok", "3e-06", "4.0", "120", "a"),
            ("egm_labor", "1000", "parallel", "1", "ok", "2e-06", "3.0", "121", "a"),
            ("egm_labor", "4000", "parallel", "1", "ok", "4e-06", "16.0", "1500", "b"),
            ("vfi_labor", "4000", "parallel", "1", "skipped", "", "", "", ""),
            ("vfi_labor", "500", "parallel", "1", "ok", "5e-05", "18.0", "100", "c"),
        ]]
        after = [dict(zip(fields, row)) for row in [
            ("egm_labor", "1000", "release", "1", "ok", "1e-06", "1.5", "60", "a"),
            ("egm_labor", "4000", "parallel", "1", "ok", "2e-06", "8.0", "300", "B"),
            ("vfi_labor", "4000", "parallel", "1", "ok", "5e-05", "150.0", "400", "d"),
        ]]
        lines = grid_series.compare(before, after)
        # The parallel run before, the release run after (the only one there); sizes run on one side only are left out.
        self.assertEqual([(line["program"], line["nk"], line["files"]) for line in lines],
                         [("egm_labor", 1000, "same"), ("egm_labor", 4000, "DIFFER")])
        self.assertEqual((lines[0]["s_per_point_iteration_ratio"], lines[0]["solve_s_ratio"]), (0.5, 0.5))
        self.assertEqual(lines[1]["peak_mb_ratio"], 0.2)
        table = grid_series.format_comparison(lines)
        self.assertIn("| egm_labor | 4000 | 1 | 4,000 | 2,000 | 0.50 | 16.00 | 8.00 | 1,500 | 300 | 0.20 | DIFFER |", table)


class DecisionTest(SeriesFixture):
    def test_runs_that_would_exceed_the_limits_are_skipped(self):
        raw = self.write_runs([
            self.ok_run("egm_labor", 1000, "parallel", 1, 3.0, 1500, peak_kb=100 * 1024),
            self.ok_run("egm_labor", 1000, "parallel", 15, 0.3, 1500, peak_kb=110 * 1024),
            self.ok_run("egm_labor", 2000, "parallel", 1, 6.0, 1500, peak_kb=440 * 1024),
            self.ok_run("egm_nolabor", 1000, "parallel", 1, 1.0, 1000, peak_kb=10 * 1024),
            {"program": "vfi_labor", "nk": 2000, "build": "parallel", "threads": 1, "status": "over-limit"},
            {"program": "vfi_nolabor", "nk": 2000, "build": "parallel", "threads": 1, "status": "timeout"},
        ])
        cases = [
            # Each size's largest peak: 110 MB at 1000, 440 MB at 2000, so nk^2: 1760 MB at 4000.
            ("egm_labor", 4000, "parallel", 1, 1000, "skip estimated 1760 MB > limit 1000 MB"),
            ("egm_labor", 4000, "parallel", 1, 2000, "run"),
            ("egm_labor", 4000, "parallel", 1, 0, "run"),
            # One size is no basis for an estimate: the run is watched instead.
            ("egm_nolabor", 100000, "parallel", 1, 100, "run"),
            ("vfi_labor", 4000, "parallel", 15, 0, "skip over the memory limit already at nk=2000"),
            ("vfi_labor", 2000, "parallel", 15, 0, "skip over the memory limit already at nk=2000"),
            ("vfi_nolabor", 4000, "parallel", 1, 0, "skip out of time already at nk=2000"),
            # A timeout holds for its own thread count only.
            ("vfi_nolabor", 4000, "parallel", 15, 0, "run"),
        ]
        for program, nk, build, threads, limit, expected in cases:
            with self.subTest(program=program, nk=nk, threads=threads, limit=limit):
                self.assertEqual(grid_series.decide(raw, program, nk, build, threads, limit), expected)


FIGURE_CSV = """program,nk,build,threads,status,detail,wall_s,cpu_s,solve_s,iterations,iterations_detail,\
s_per_point_iteration,peak_mb,speedup_solve,speedup_wall,files,checksums
egm_nolabor,500,parallel,1,ok,,0.4,0.4,0.37,1300,1300 iterations,5.7e-07,6,1,1,same,x
egm_nolabor,1000,parallel,1,ok,,0.7,0.7,0.63,988,988 iterations,6.4e-07,7,1,1,same,x
egm_nolabor,1000,parallel,15,ok,,0.2,1.5,0.1,988,988 iterations,1e-07,8,6.3,3.5,same,x
egm_labor,1000,release,1,ok,,3.6,3.6,3.55,1513,1251 fixed + 260 stage + 2 Bellman,2.3e-06,115,1,1,,x
egm_labor,2000,parallel,1,over-limit,stopped,,,,,,,,,,,
"""


class FigureTest(TempDirTest):
    def draw(self, *args):
        return deadline.run(["/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable,
                             os.path.join(TOOLS, "grid_series_figure.py"), *args], FIGURE_SECONDS)

    def test_a_series_and_one_before_it_are_drawn(self):
        with open(self.path("series.csv"), "w") as f:
            f.write(FIGURE_CSV)
        for args in ([self.path("series.csv"), self.path("series.png")],
                     ["--before", self.path("series.csv"), self.path("series.csv"), self.path("series.png")]):
            with self.subTest(args=args[0]):
                if os.path.exists(self.path("series.png")):
                    os.remove(self.path("series.png"))
                run = self.draw(*args)
                self.assertEqual(run.returncode, 0, run.stderr)
                with open(self.path("series.png"), "rb") as f:
                    self.assertEqual(f.read(8), PNG_SIGNATURE)

    def test_nothing_to_draw_or_no_table_exits_1(self):
        with open(self.path("none.csv"), "w") as f:
            f.write(FIGURE_CSV.splitlines()[0] + "\n" + FIGURE_CSV.splitlines()[-1] + "\n")
        for table, message in ((self.path("none.csv"), "no completed run"), (self.path("absent.csv"), "absent.csv")):
            with self.subTest(table=os.path.basename(table)):
                run = self.draw(table, self.path("out.png"))
                self.assertEqual(run.returncode, 1)
                self.assertIn(message, run.stderr)
                self.assertFalse(os.path.exists(self.path("out.png")))


# A stand-in for a program: writes its result files and run summary, and
# misbehaves as FAKE_BEHAVIOUR asks from grid size FAKE_FROM_NK on.
FAKE_PROGRAM = textwrap.dedent("""\
    #!{python}
    import json, os, sys, time
    args = sys.argv[1:]
    keys = dict(args[i + 1].split("=", 1) for i, a in enumerate(args) if a == "--set")
    threads = args[args.index("--threads") + 1] if "--threads" in args else "1"
    nk = int(keys["nk"])
    behaviour = os.environ.get("FAKE_BEHAVIOUR", "") if nk >= int(os.environ.get("FAKE_FROM_NK", "0")) else ""
    if behaviour == "memory":
        hog = b"x" * (300 << 20)
        time.sleep(60)
    if behaviour == "sleep":
        time.sleep(60)
    if behaviour == "fail":
        print("fake: did not converge", file=sys.stderr)
        sys.exit(3)
    with open("value.txt", "w") as f:
        f.write(f"{{nk}} {{threads if behaviour == 'differ' else ''}}\\n")
    with open("grid_k.txt", "w") as f:
        f.write(f"{{nk}}\\n")
    with open(args[args.index("--summary") + 1], "w") as f:
        json.dump({{"program": os.path.basename(sys.argv[0]), "elapsed_seconds": 0.01 * nk / 100,
                   "loops": [{{"loop": "value iteration", "iterations": 10}}]}}, f)
    print(" End of the program")
    """)


class ScriptTest(TempDirTest):
    def fake_builds(self):
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        for preset in ("parallel", "release"):
            apps = self.path("build", preset, "apps")
            os.makedirs(apps, exist_ok=True)
            for program in ("egm_nolabor", "vfi_labor"):
                exe = os.path.join(apps, program)
                with open(exe, "w") as f:
                    f.write(FAKE_PROGRAM.format(python=python))
                os.chmod(exe, os.stat(exe).st_mode | stat.S_IXUSR)

    def series(self, behaviour, from_nk, *args):
        self.fake_builds()
        env = dict(os.environ, FAKE_BEHAVIOUR=behaviour, FAKE_FROM_NK=str(from_nk))
        run = deadline.run(["bash", os.path.join(TOOLS, "bench_grid_series.sh"), "--no-build", "--no-figure",
                            "--build-root", self.path("build"), "--out", self.path("out"), "--nk", "100,200,300",
                            "--threads", "1,2", *args], SCRIPT_SECONDS, env=env)
        with open(self.path("out", "grid_series.csv"), newline="") as f:
            rows = list(csv.DictReader(f))
        return run, [(row["nk"], row["build"], row["threads"], row["status"], row["files"]) for row in rows]

    def test_outcomes_of_the_runs(self):
        ok_at = lambda nk, files="same": [(nk, "parallel", "1", "ok", files), (nk, "parallel", "2", "ok", files)]
        cases = [
            ("all well", "", 0, [], 0, ok_at("100") + ok_at("200") + ok_at("300")),
            ("two runs of each", "", 0, ["--repeats", "2", "--nk", "100"], 0, ok_at("100")),
            ("files differ between thread counts", "differ", 200, [], 1,
             ok_at("100") + ok_at("200", "DIFFER") + ok_at("300", "DIFFER")),
            # 300 MB against a limit of 100: stopped, the larger size not started, no failure.
            ("over the memory limit", "memory", 200, ["--max-memory-mb", "100"], 0,
             ok_at("100") + [("200", "parallel", "1", "over-limit", ""), ("200", "parallel", "2", "skipped", ""),
                             ("300", "parallel", "1", "skipped", ""), ("300", "parallel", "2", "skipped", "")]),
            ("out of time", "sleep", 300, ["--timeout", "2", "--threads", "1"], 1,
             [("100", "parallel", "1", "ok", ""), ("200", "parallel", "1", "ok", ""),
              ("300", "parallel", "1", "timeout", "")]),
            ("a failed run", "fail", 300, ["--release", "--threads", "1"], 1,
             [("100", "release", "1", "ok", "same"), ("100", "parallel", "1", "ok", "same"),
              ("200", "release", "1", "ok", "same"), ("200", "parallel", "1", "ok", "same"),
              ("300", "release", "1", "failed", ""), ("300", "parallel", "1", "failed", "")]),
        ]
        for name, behaviour, from_nk, args, status, expected in cases:
            with self.subTest(name):
                run, rows = self.series(behaviour, from_nk, *args, "egm_nolabor")
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)
                self.assertEqual(rows, expected)
                self.assertTrue(os.path.exists(self.path("out", "runs", "egm_nolabor_nk100_parallel_t1_r1", "console.txt")))
        self.assertIn("exit status 3: fake: did not converge", run.stdout)

    def test_each_program_at_each_size_with_its_summary_figures(self):
        run, rows = self.series("", 0, "vfi_labor", "egm_nolabor")
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(self.path("out", "grid_series.json")) as f:
            record = json.load(f)
        self.assertEqual([(r["program"], r["nk"], r["threads"]) for r in record["runs"]],
                         [(p, nk, t) for p in ("vfi_labor", "egm_nolabor") for nk in (100, 200, 300) for t in (1, 2)])
        # The fake's solve takes 0.01 s per 100 points over 10 sweeps: 1e-5 s per point-iteration.
        self.assertEqual({round(r["s_per_point_iteration"], 12) for r in record["runs"]}, {1e-05})
        self.assertIn("--nk 100,200,300 --threads 1,2", record["settings"]["command"])


if __name__ == "__main__":
    unittest.main()
