"""Tests of the researcher's command lines: the summary (the comparison
table), the solve-all script and the figures. The readers they are thin over
are tested with the package (tests/python/test_result_readers.py).

Run: /usr/bin/python3 -m unittest discover -s tests/tools -v
"""

import csv
import io
import json
import math
import os
import shutil
import stat
import sys
import time
import unittest
import warnings
from contextlib import redirect_stderr, redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
TOOLS = os.path.join(SOURCE, "tools")
sys.path.insert(0, os.path.join(SOURCE, "python"))
sys.path.insert(0, TOOLS)
sys.path.insert(0, HERE)

import deadline  # noqa: E402
import summarize  # noqa: E402  the command line, over growth_solvers.comparison_table
from growth_solvers import result_files  # noqa: E402
from temp_dir_case import TempDirTest  # noqa: E402
from synthetic_results import (  # noqa: E402
    fixed, records_text, transcript_records, write_records, write_solution_folder)

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

# Deadlines of the commands the tests run: the fake programs take well under a
# second and the figures a few seconds; some ten times that, and more for the
# figures, on a machine of 2 cores running several tests at once.
FAKE_SECONDS = 60
FIGURES_SECONDS = 120




def write_run(results, program, status="ok", reason="", exit_status=0, **transcript_kwargs):
    folder = os.path.join(results, program)
    os.makedirs(folder, exist_ok=True)
    if status != "missing":
        write_records(os.path.join(folder, "transcript.txt"), transcript_records(program, **transcript_kwargs))
    with open(os.path.join(folder, "run_status.txt"), "w") as f:
        f.write(f"program={program}\nstatus={status}\nexit_status={exit_status}\nreason={reason}\n")


def run_summary(results, *programs):
    out, err = io.StringIO(), io.StringIO()
    with redirect_stdout(out), redirect_stderr(err):
        code = summarize.main(["summarize.py", results, *programs], summarize.__doc__)
    return code, out.getvalue(), err.getvalue()


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


class SummarizeTest(TempDirTest):
    def test_all_programs_ok(self):
        for p, n in (("vfi_nolabor", 812), ("egm_nolabor", 370), ("vfi_labor", 640), ("egm_labor", 4)):
            write_run(self.dir, p, iterations=n, elapsed=100.0 + n)
        code, out, err = run_summary(self.dir)
        self.assertEqual(code, 0, err)
        rows = read_csv(self.path("summary.csv"))
        self.assertEqual([r["program"] for r in rows], ["vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor"])
        self.assertEqual([r["iterations"] for r in rows], ["812", ">=350", "640", "4"])
        self.assertEqual([r["iteration_unit"] for r in rows], ["sweeps", "iterations", "sweeps", "stage passes"])
        self.assertEqual(float(rows[0]["elapsed_seconds"]), 912.0)
        self.assertEqual(float(rows[2]["mean_log10_euler_path"]), -4.52)
        self.assertEqual({r["status"] for r in rows}, {"ok"})
        self.assertEqual(rows[3]["model"], "labor chosen")
        with open(self.path("summary.md")) as f:
            md = f.read()
        self.assertIn("| egm_nolabor | labor fixed | endogenous grid | >=350 | iterations | 470.00 | 13.25 | -4.520 "
                      "| -3.100 | ok |", md)
        self.assertIn("egm_nolabor", out)
        self.assertIn("912.00", out)

    def test_failed_and_missing_programs_are_marked_and_named(self):
        write_run(self.dir, "vfi_nolabor")
        write_run(self.dir, "egm_nolabor", status="failed", exit_status=1,
                  reason="exit status 1: value.txt: No space left on device", complete=False)
        write_run(self.dir, "vfi_labor", iterations=5, complete=False)  # exited 0 but stopped early
        write_run(self.dir, "egm_labor", status="missing", reason="no executable /x/egm_labor")
        code, out, err = run_summary(self.dir)
        self.assertEqual(code, 1)
        status = {r["program"]: r["status"] for r in read_csv(self.path("summary.csv"))}
        self.assertEqual(status["vfi_nolabor"], "ok")
        self.assertEqual(status["egm_nolabor"], "failed: exit status 1: value.txt: No space left on device")
        self.assertEqual(status["vfi_labor"], "failed: the transcript ends before 'End of the program'")
        self.assertEqual(status["egm_labor"], "missing: no executable /x/egm_labor")
        for name in ("egm_nolabor", "vfi_labor", "egm_labor"):
            self.assertIn(f"summarize.py: {name}: ", err)
        self.assertNotIn("summarize.py: vfi_nolabor", err)

    def test_programs_without_folders_and_extra_folders(self):
        write_run(self.dir, "egm_nolabor_nk200")
        code, _, _ = run_summary(self.dir)
        rows = read_csv(self.path("summary.csv"))
        self.assertEqual(code, 1)
        self.assertEqual([r["program"] for r in rows][-1], "egm_nolabor_nk200")
        self.assertEqual(rows[-1]["method"], "endogenous grid")
        self.assertEqual(rows[0]["status"], "missing: not run (no results folder)")
        code, _, _ = run_summary(self.dir, "egm_nolabor_nk200")
        self.assertEqual(code, 0)
        self.assertEqual([r["program"] for r in read_csv(self.path("summary.csv"))], ["egm_nolabor_nk200"])

    def test_usage(self):
        self.assertEqual(run_summary(self.path("none"))[0], 2)


def write_summary_json(results, name, **changes):
    """A summary.json as a program writes it with --summary, with made-up figures."""
    record = {
        "program": name,
        "configuration": {"beta": 0.9599999785423279, "nk": 1000, "precision": "single"},
        "steady_state": {"y_ss": 1.7, "k_ss": 23.1},
        "loops": [{"loop": "first", "iterations": 40, "converged": True, "last_distance": 1e-9,
                   "tolerance": 1e-8},
                  {"loop": "main", "iterations": 373, "converged": True, "last_distance": 9.5e-7,
                   "tolerance": 1e-6}],
        "converged": True,
        "elapsed_seconds": 123.456789012345,
        "cpu_seconds": 130.0,
        "mean_euler_error": -4.987654321,
        "max_euler_error": -3.25,
        "files": ["value.txt"],
        "exit_status": 0,
        "message": "",
    }
    record.update(changes)
    folder = os.path.join(results, name)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "summary.json"), "w") as f:
        json.dump(record, f)
    return record


class SummarizeFromSummaryJsonTest(TempDirTest):
    def test_the_record_is_preferred_to_the_transcript(self):
        write_run(self.dir, "egm_nolabor", iterations=370, elapsed=1.0)
        write_summary_json(self.dir, "egm_nolabor")
        write_run(self.dir, "vfi_labor", iterations=640)  # no summary: the transcript as before
        code, _, err = run_summary(self.dir, "egm_nolabor", "vfi_labor")
        self.assertEqual(code, 0, err)
        rows = {r["program"]: r for r in read_csv(self.path("summary.csv"))}
        egm = rows["egm_nolabor"]
        self.assertEqual(egm["iterations"], "373")  # every iteration counted, the last loop's
        self.assertEqual(float(egm["elapsed_seconds"]), 123.456789012345)
        self.assertEqual(float(egm["mean_log10_euler_path"]), -4.987654321)
        self.assertEqual(egm["status"], "ok")
        self.assertEqual(rows["vfi_labor"]["iterations"], "640")
        self.assertEqual(float(rows["vfi_labor"]["elapsed_seconds"]), 12.5)

    def test_a_run_that_did_not_converge_or_failed(self):
        cases = (
            ({"converged": False, "exit_status": 3, "message": "main stopped after 373 iterations"},
             "failed: exit status 3: main stopped after 373 iterations"),
            ({"converged": False, "exit_status": 0, "message": ""}, "failed: did not converge"),
            ({"exit_status": 1, "message": "value.txt: No space left on device"},
             "failed: exit status 1: value.txt: No space left on device"),
        )
        for changes, status in cases:
            with self.subTest(status=status):
                results = self.path(status.replace(" ", "_").replace(":", "").replace(".", ""))
                write_run(results, "vfi_nolabor")
                write_summary_json(results, "vfi_nolabor", **changes)
                code, _, err = run_summary(results, "vfi_nolabor")
                self.assertEqual(code, 1)
                self.assertEqual(read_csv(os.path.join(results, "summary.csv"))[0]["status"], status)
                self.assertIn("summarize.py: vfi_nolabor: " + status, err)

    def test_the_reason_solve_all_recorded_comes_first(self):
        write_run(self.dir, "egm_labor", status="failed", exit_status=3, reason="exit status 3: stage loop stopped",
                  complete=False)
        write_summary_json(self.dir, "egm_labor", converged=False, exit_status=3, message="stage loop stopped")
        run_summary(self.dir, "egm_labor")
        self.assertEqual(read_csv(self.path("summary.csv"))[0]["status"], "failed: exit status 3: stage loop stopped")

    def test_figures_that_were_not_computed_are_empty(self):
        write_summary_json(self.dir, "vfi_labor", mean_euler_error=None, cpu_seconds=None, loops=[])
        write_run(self.dir, "vfi_labor")
        code, out, err = run_summary(self.dir, "vfi_labor")
        self.assertEqual(code, 0, err)
        row = read_csv(self.path("summary.csv"))[0]
        self.assertEqual((row["mean_log10_euler_path"], row["cpu_seconds"], row["iterations"]), ("", "", ""))
        self.assertEqual(float(row["max_log10_euler_grid"]), -3.25)
        self.assertIn("vfi_labor", out)

    def test_an_unusable_record_falls_back_to_the_transcript_with_a_warning(self):
        cases = (
            ("not JSON", "{ not json", "summary.json: cannot be read"),
            ("another program's", None, "summary.json: the summary of egm_labor, not of vfi_labor; the figures "
                                        "come from the transcript"),
            ("not a summary", "[1, 2]", "summary.json: not a run summary"),
            ("a number that is text", None, "summary.json: 'elapsed_seconds' is not a number: 'fast'"),
        )
        for what, text, warning in cases:
            with self.subTest(what):
                results = self.path(what.replace(" ", "_").replace("'", ""))
                write_run(results, "vfi_labor", iterations=640)
                if what == "another program's":
                    write_summary_json(results, "vfi_labor", program="egm_labor")
                elif what == "a number that is text":
                    write_summary_json(results, "vfi_labor", elapsed_seconds="fast")
                else:
                    with open(os.path.join(results, "vfi_labor", "summary.json"), "w") as f:
                        f.write(text)
                code, _, err = run_summary(results, "vfi_labor")
                self.assertEqual(code, 0, err)
                row = read_csv(os.path.join(results, "summary.csv"))[0]
                self.assertEqual((row["iterations"], float(row["elapsed_seconds"])), ("640", 12.5))
                self.assertIn("summarize.py: warning: vfi_labor: " + warning, err)

    def test_a_folder_with_only_a_summary_is_listed(self):
        write_summary_json(self.dir, "egm_labor_nk200", program="egm_labor")
        run_summary(self.dir)
        rows = read_csv(self.path("summary.csv"))
        self.assertEqual(rows[-1]["program"], "egm_labor_nk200")
        self.assertEqual((rows[-1]["iterations"], rows[-1]["status"]), ("373", "ok"))


class BarePythonSummaryTest(TempDirTest):
    def test_the_command_runs_without_site_packages_as_in_process(self):
        # No numpy, no PYTHONPATH, no user site: the standard library alone.
        write_run(self.dir, "egm_nolabor", iterations=370)
        write_summary_json(self.dir, "egm_nolabor")
        write_run(self.dir, "vfi_labor", iterations=640)
        code, out, err = run_summary(self.dir, "egm_nolabor", "vfi_labor")
        with open(self.path("summary.md")) as f:
            table = f.read()
        os.remove(self.path("summary.md"))
        run = deadline.run(["/usr/bin/python3", "-S", "-I", os.path.join(TOOLS, "summarize.py"), self.dir,
                            "egm_nolabor", "vfi_labor"], FAKE_SECONDS)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (code, out, err))
        with open(self.path("summary.md")) as f:
            self.assertEqual(f.read(), table)


FAKE_PROGRAM = """\
#!/bin/bash
# A stand-in for {name}: prints its transcript and writes its files.
cat "{transcript}"
for f in {files}; do printf '       1.0000000000\\r\\n' > "$f"; done
{tail}
"""


def ends_soon(pid):
    """Whether process pid is gone, or a zombie, within a minute (it takes milliseconds)."""
    for _ in range(600):
        try:
            with open(f"/proc/{pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except OSError:
            return True
        time.sleep(0.1)
    return False


class DeadlineTest(TempDirTest):
    def test_a_command_past_its_deadline_is_ended_with_what_it_started(self):
        script = f"sleep 300 & echo $! > {self.path('background.pid')}; exec sleep 300"
        with self.assertRaisesRegex(deadline.DeadlinePassed, "still running after its deadline of 1 s"):
            deadline.run(["bash", "-c", script], 1)
        with open(self.path("background.pid")) as f:
            background = int(f.read())
        self.assertTrue(ends_soon(background), "the command's own child survived the deadline")

    def test_a_command_in_time_gives_its_status_and_output(self):
        run = deadline.run(["bash", "-c", "echo out; echo err >&2; exit 3"], FAKE_SECONDS)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (3, "out\n", "err\n"))


class SolveAllTest(TempDirTest):
    def fake(self, name, tail="exit 0", files=("grid_k.txt", "value.txt"), complete=True):
        bin_dir = self.path("bin")
        os.makedirs(bin_dir, exist_ok=True)
        source = self.path(name + ".transcript")
        write_records(source, transcript_records(name, complete=complete))
        exe = os.path.join(bin_dir, name)
        with open(exe, "w") as f:
            f.write(FAKE_PROGRAM.format(name=name, transcript=source, files=" ".join(files), tail=tail))
        os.chmod(exe, os.stat(exe).st_mode | stat.S_IXUSR)

    def solve_all(self, *args):
        return deadline.run(["bash", os.path.join(TOOLS, "solve_all.sh"), "--bin", self.path("bin"),
                             "--results", self.path("results"), *args], FAKE_SECONDS)

    def test_every_program_in_its_own_folder(self):
        for p in ("vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor"):
            self.fake(p)
        run = self.solve_all()
        self.assertEqual(run.returncode, 0, run.stderr)
        for p in ("vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor"):
            with open(self.path("results", p, "transcript.txt"), "rb") as f:
                self.assertEqual(f.read(), records_text(transcript_records(p)).encode())
            self.assertTrue(os.path.isfile(self.path("results", p, "value.txt")))
        self.assertIn(" End of the program", run.stdout)  # progress streamed
        rows = read_csv(self.path("results", "summary.csv"))
        self.assertEqual([r["status"] for r in rows], ["ok"] * 4)
        self.assertTrue(os.path.isfile(self.path("results", "summary.md")))

    def test_a_failing_and_a_missing_program_fail_the_command(self):
        self.fake("vfi_nolabor")
        self.fake("egm_nolabor", tail="echo 'value.txt: cannot write: No space left on device' >&2; exit 1")
        self.fake("egm_labor", tail="kill -SEGV $$")
        run = self.solve_all()
        self.assertEqual(run.returncode, 1)
        self.assertIn("solve_all: egm_nolabor failed: exit status 1: value.txt: cannot write: No space left on device",
                      run.stderr)
        self.assertIn("solve_all: vfi_labor missing: no executable", run.stderr)
        self.assertIn("solve_all: egm_labor failed: killed by SIGSEGV", run.stderr)
        status = {r["program"]: r["status"] for r in read_csv(self.path("results", "summary.csv"))}
        self.assertEqual(status["vfi_nolabor"], "ok")
        self.assertTrue(status["egm_nolabor"].startswith("failed: exit status 1"))
        self.assertTrue(status["vfi_labor"].startswith("missing: no executable"))
        self.assertEqual(status["egm_labor"], "failed: killed by SIGSEGV")
        with open(self.path("results", "egm_nolabor", "stderr.txt")) as f:
            self.assertIn("No space left on device", f.read())

    def test_a_run_that_stops_early_without_an_error_status(self):
        self.fake("egm_labor", complete=False)
        run = self.solve_all("egm_labor")
        self.assertEqual(run.returncode, 1)
        self.assertIn("solve_all: egm_labor failed: exit status 0, but the transcript ends before 'End of the program'",
                      run.stderr)
        self.assertTrue(read_csv(self.path("results", "summary.csv"))[0]["status"].startswith("failed: exit status 0"))

    def test_an_earlier_runs_files_do_not_survive_a_failed_run(self):
        self.fake("vfi_labor", files=("grid_k.txt", "value.txt", "g_l.txt"))
        self.assertEqual(self.solve_all("vfi_labor").returncode, 0)
        self.fake("vfi_labor", files=("grid_k.txt",), tail="exit 1")
        run = self.solve_all("vfi_labor")
        self.assertEqual(run.returncode, 1)
        self.assertEqual(sorted(os.listdir(self.path("results", "vfi_labor"))),
                         ["grid_k.txt", "run_status.txt", "transcript.txt"])

    def test_time_limit(self):
        self.fake("vfi_nolabor", tail="sleep 30")
        run = self.solve_all("--timeout", "1", "vfi_nolabor")
        self.assertEqual(run.returncode, 1)
        self.assertIn("vfi_nolabor failed: stopped after the time limit of 1 s", run.stderr)

    def test_usage_errors(self):
        for args in (["--bogus"], ["--timeout", "soon"], ["--results"]):
            with self.subTest(args=args):
                self.assertEqual(self.solve_all(*args).returncode, 2)


# Stand-ins for programs that parse options. "refusing" answers --help as
# today's programs do and refuses any other argument with status 2; "options"
# lists --config, --set, --summary and --threads in its --help, records its
# arguments in args.txt and OMP_NUM_THREADS in omp.txt, and writes the summary
# it is asked for.
OPTION_PROGRAMS = {
    "refusing": """\
#!/bin/bash
if [ "$#" -eq 1 ] && [ "$1" = --help ]; then echo "Usage: {name} [--help | --version]"; exit 0; fi
if [ "$#" -gt 0 ]; then echo "{name}: unrecognised argument '$1'" >&2; exit 2; fi
cat "{transcript}"
""",
    "options": """\
#!/bin/bash
if [ "$1" = --help ]; then echo "Usage: {name} [--config FILE] [--set KEY=VALUE] [--summary FILE] [--threads N]"; exit 0; fi
printf '%s\\n' "$@" > args.txt
echo "${{OMP_NUM_THREADS:-unset}}" > omp.txt
cat "{transcript}"
while [ $# -gt 0 ]; do
  if [ "$1" = --summary ]; then cp "{summary}" "$2"; fi
  shift
done
""",
}


class SolveAllOptionsTest(TempDirTest):
    def fake(self, name, kind):
        bin_dir = self.path("bin")
        os.makedirs(bin_dir, exist_ok=True)
        source = self.path(name + ".transcript")
        write_records(source, transcript_records(name))
        write_summary_json(self.path("records"), name)
        summary = self.path("records", name, "summary.json")
        exe = os.path.join(bin_dir, name)
        with open(exe, "w") as f:
            f.write(OPTION_PROGRAMS[kind].format(name=name, transcript=source, summary=summary))
        os.chmod(exe, os.stat(exe).st_mode | stat.S_IXUSR)

    def solve_all(self, *args, cwd=None):
        return deadline.run(["bash", os.path.join(TOOLS, "solve_all.sh"), "--bin", self.path("bin"),
                             "--results", self.path("results"), *args], 120, cwd=cwd)

    def args_of(self, program):
        with open(self.path("results", program, "args.txt")) as f:
            return f.read().splitlines()

    def test_summary_asked_only_of_programs_that_take_it(self):
        self.fake("vfi_nolabor", "refusing")
        self.fake("egm_nolabor", "options")
        run = self.solve_all("vfi_nolabor", "egm_nolabor")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.args_of("egm_nolabor"), ["--summary", "summary.json"])
        self.assertEqual(sorted(os.listdir(self.path("results", "vfi_nolabor"))), ["run_status.txt", "transcript.txt"])
        self.assertEqual(sorted(os.listdir(self.path("results", "egm_nolabor"))),
                         ["args.txt", "omp.txt", "run_status.txt", "summary.json", "transcript.txt"])
        rows = {r["program"]: r for r in read_csv(self.path("results", "summary.csv"))}
        self.assertEqual(rows["egm_nolabor"]["iterations"], "373")  # from summary.json
        self.assertEqual(rows["vfi_nolabor"]["iterations"], "3")  # from the transcript
        self.assertEqual({r["status"] for r in rows.values()}, {"ok"})

    def test_a_program_that_ignores_its_arguments_runs_as_before(self):
        # The suite's first stand-ins run whatever they are given, --help too:
        # asking them must leave nothing in the results folder.
        SolveAllTest.fake(self, "vfi_labor")
        run = self.solve_all("vfi_labor")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(sorted(os.listdir(self.path("results", "vfi_labor"))),
                         ["grid_k.txt", "run_status.txt", "transcript.txt", "value.txt"])

    def test_config_and_set_reach_every_program(self):
        self.fake("vfi_labor", "options")
        self.fake("egm_labor", "options")
        with open(self.path("model.toml"), "w") as f:
            f.write("beta = 0.95\n")
        run = self.solve_all("--config", "model.toml", "--set", "nk=300", "--set", "tau=1.5",
                             "vfi_labor", "egm_labor", cwd=self.dir)
        self.assertEqual(run.returncode, 0, run.stderr)
        for p in ("vfi_labor", "egm_labor"):
            self.assertEqual(self.args_of(p), ["--config", self.path("model.toml"), "--set", "nk=300",
                                               "--set", "tau=1.5", "--summary", "summary.json"])

    def test_threads_reach_the_programs_that_take_them(self):
        self.fake("egm_labor", "options")
        self.fake("vfi_nolabor", "refusing")
        run = self.solve_all("--threads", "3", "vfi_nolabor", "egm_labor")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.args_of("egm_labor"), ["--summary", "summary.json", "--threads", "3"])
        with open(self.path("results", "egm_labor", "omp.txt")) as f:
            self.assertEqual(f.read(), "3\n")

    def test_the_build_takes_the_jobs_asked_for(self):
        # A source tree of this script and a cmake that notes its arguments and
        # makes the program the build would.
        tree = self.path("tree")
        shutil.copytree(TOOLS, os.path.join(tree, "tools"))
        shutil.copytree(os.path.join(SOURCE, "python"), os.path.join(tree, "python"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        with open(os.path.join(tree, "tools", "requirements.sh"), "w") as f:
            f.write("exit 0\n")
        os.makedirs(os.path.join(tree, "apps", "egm_labor"))
        for name in ("CMakePresets.json", os.path.join("apps", "egm_labor", "main.cpp")):
            open(os.path.join(tree, name), "w").close()
        self.fake("egm_labor", "options")
        fake_cmake = self.path("path", "cmake")
        os.makedirs(os.path.dirname(fake_cmake))
        with open(fake_cmake, "w") as f:
            f.write(f'#!/bin/bash\necho "$@" >> {self.path("cmake.log")}\n'
                    f'mkdir -p build/parallel/apps && cp {self.path("bin", "egm_labor")} build/parallel/apps/\n')
        os.chmod(fake_cmake, 0o755)
        env = dict(os.environ, PATH=self.path("path") + os.pathsep + os.environ["PATH"])
        run = deadline.run(["bash", os.path.join(tree, "tools", "solve_all.sh"), "--jobs", "3", "--results",
                            self.path("results"), "egm_labor"], 120, env=env)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(self.path("cmake.log")) as f:
            self.assertEqual(f.read().splitlines(), ["--preset parallel",
                                                     "--build --preset parallel --parallel 3 --target egm_labor"])

    def test_a_program_that_refuses_the_model_options_fails(self):
        self.fake("vfi_nolabor", "refusing")
        run = self.solve_all("--set", "beta=0.95", "vfi_nolabor")
        self.assertEqual(run.returncode, 1)
        self.assertIn("solve_all: vfi_nolabor failed: exit status 2: vfi_nolabor: unrecognised argument '--set'",
                      run.stderr)

    def test_an_earlier_summary_does_not_survive(self):
        self.fake("egm_labor", "options")
        self.assertEqual(self.solve_all("egm_labor").returncode, 0)
        self.fake("egm_labor", "refusing")
        self.assertEqual(self.solve_all("egm_labor").returncode, 0)
        self.assertFalse(os.path.exists(self.path("results", "egm_labor", "summary.json")))

    def test_usage_errors(self):
        for args in (["--config"], ["--config", self.path("none.toml")], ["--set"], ["--set", "beta"],
                     ["--set", "=1"], ["--threads"], ["--threads", "0"], ["--threads", "two"], ["--jobs"],
                     ["--jobs", "-1"]):
            with self.subTest(args=args):
                run = self.solve_all(*args)
                self.assertEqual(run.returncode, 2)
                self.assertIn("solve_all: --", run.stderr)


class FiguresTest(TempDirTest):
    @classmethod
    def setUpClass(cls):
        from growth_solvers import result_figures, solution  # need numpy and matplotlib
        cls.figures = result_figures
        cls.read_result_folder = staticmethod(solution.read_result_folder)

    def draw(self, path):
        err = io.StringIO()
        with redirect_stderr(err), warnings.catch_warnings():
            warnings.showwarning = self.figures._show_warning
            written, failed = self.figures.draw(path)
        return written, failed, err.getvalue()

    def assertPng(self, path):
        with open(path, "rb") as f:
            self.assertEqual(f.read(8), PNG_SIGNATURE, path)

    def test_all_four_programs_and_both_comparisons(self):
        results = self.path("results")
        for p in ("vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor"):
            write_solution_folder(os.path.join(results, p), p, nk=30, shift=0.1 if p.startswith("egm") else 0.0)
            write_records(os.path.join(results, p, "transcript.txt"), transcript_records(p))
        written, failed, err = self.draw(results)
        self.assertEqual(failed, [], err)
        names = sorted(os.path.relpath(w, results) for w in written)
        expected = sorted([os.path.join(p, "figures", f) for p in ("vfi_nolabor", "egm_nolabor", "vfi_labor",
                                                                   "egm_labor")
                           for f in ("value.png", "policies.png", "euler_errors.png")]
                          + [os.path.join("figures", f) for f in ("compare_nolabor.png", "compare_nolabor_euler.png",
                                                                  "compare_labor.png", "compare_labor_euler.png")])
        self.assertEqual(names, expected)
        for w in written:
            self.assertPng(w)
        # Without one of the methods the comparison of that model is gone, not stale.
        shutil.rmtree(os.path.join(results, "egm_labor"))
        written, failed, err = self.draw(results)
        self.assertEqual(sorted(os.listdir(os.path.join(results, "figures"))),
                         ["compare_nolabor.png", "compare_nolabor_euler.png"])

    def test_solution_tables_as_loaded(self):
        folder = self.path("egm_nolabor")
        k, z, tables = write_solution_folder(folder, "egm_nolabor", nk=12)
        s = self.read_result_folder(folder)
        self.assertEqual((s.nk, s.nz, s.model, s.method), (12, 41, "nolabor", "egm"))
        self.assertIsNone(s.g_l)
        self.assertAlmostEqual(s.g_k[3, 40], round(tables["g_k"][3][40], 10), places=12)
        self.assertAlmostEqual(s.value[11, 0], round(tables["value"][11][0], 10), places=12)
        # egm_nolabor writes V itself; without a record of its run its beta is not known.
        self.assertIsNone(s.beta)
        self.assertIsNone(s.scaled_value())
        logs = self.figures.log10_magnitude(s.euler_errors)
        self.assertTrue(logs.mask[0, 0])  # the zero entry
        self.assertAlmostEqual(float(logs[0, 1]), math.log10(abs(round(tables["euler_errors"][0][1], 10))), places=6)

    def nolabor_pair(self, beta, record):
        """vfi_nolabor and egm_nolabor folders of one calibration with its beta,
        each with its run's record as `record` names it (None: no record)."""
        results = self.path(f"results_{beta}_{record}")
        for program in ("vfi_nolabor", "egm_nolabor"):
            folder = os.path.join(results, program)
            write_solution_folder(folder, program, nk=20, one_minus_beta=1 - beta)
            if record == "summary":
                write_summary_json(results, program, configuration={"beta": beta, "nk": 20})
            elif record == "hdf5":
                import h5py
                with h5py.File(os.path.join(folder, "solution.h5"), "w") as f:
                    f.attrs["beta"], f.attrs["nk"], f.attrs["program"] = beta, 20, program
                    f.attrs["mean_euler_error"] = -4.5
        return results

    def load_pair(self, results):
        return [self.read_result_folder(os.path.join(results, p)) for p in ("vfi_nolabor", "egm_nolabor")]

    def test_the_value_is_compared_with_each_runs_own_beta(self):
        records = ["summary"]
        try:
            import h5py  # noqa: F401
            records.append("hdf5")
        except ImportError:
            pass
        for beta, record in [(b, r) for b in (0.95, 0.98960000276565552) for r in records]:
            with self.subTest(beta=beta, record=record):
                results = self.nolabor_pair(beta, record)
                vfi, egm = self.load_pair(results)
                title, a, b = self.figures._compare_rows(vfi, egm)[0]
                self.assertTrue(title.startswith("value"))
                # The same made-up V in both: the difference panel is the files' rounding, not 1 - beta.
                import numpy as np
                np.testing.assert_allclose(b, a, rtol=0, atol=1e-10)
                self.assertEqual(egm.beta, beta)
                self.assertEqual(egm.mean_euler_error, -4.987654321 if record == "summary" else -4.5)

    def test_a_run_without_a_record_is_not_compared_by_value(self):
        results = self.nolabor_pair(0.95, None)
        written, failed, err = self.draw(results)
        self.assertEqual(failed, [], err)
        self.assertIn("egm_nolabor: no summary.json or solution.h5 gives the run's beta", err)
        vfi, egm = self.load_pair(results)
        with self.assertWarns(UserWarning):
            rows = self.figures._compare_rows(vfi, egm)
        self.assertEqual([row[0] for row in rows], ["k' − k", "consumption c"])
        self.assertIn(os.path.join(results, "figures", "compare_nolabor.png"), written)

    def test_one_program_folder_with_asterisks(self):
        folder = self.path("vfi_labor")
        write_solution_folder(folder, "vfi_labor", nk=10)
        path = os.path.join(folder, "g_c.txt")
        records = result_files.read_records(path)
        records[4] = "*" * 14 + records[4][14:]
        write_records(path, records)
        written, failed, err = self.draw(folder)
        self.assertEqual(failed, [])
        self.assertEqual(len(written), 3)
        self.assertIn("printed as asterisks", err)

    def test_a_folder_that_cannot_be_read(self):
        results = self.path("results")
        write_solution_folder(os.path.join(results, "vfi_nolabor"), "vfi_nolabor", nk=10)
        bad = os.path.join(results, "egm_nolabor")
        write_solution_folder(bad, "egm_nolabor", nk=10)
        write_records(os.path.join(bad, "grid_k.txt"), [fixed(1.0, 20, 10)] * 7)  # 410 values, 7 rows
        written, failed, err = self.draw(results)
        self.assertEqual(failed, [bad])
        self.assertIn("do not make 7 rows", err)
        self.assertEqual(len(written), 3)  # the readable program; no comparison

    def test_command_line(self):
        run = deadline.run(["/usr/bin/python3", os.path.join(TOOLS, "figures.py"), self.path("nothing")],
                           FIGURES_SECONDS)
        self.assertEqual(run.returncode, 1)
        self.assertIn("no such folder", run.stderr)


if __name__ == "__main__":
    unittest.main()
