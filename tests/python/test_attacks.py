"""Bad input and faults at the edges of the package and growth-study: each is
refused up front with one line, or leaves the study and the folders whole."""

import json
import signal
import subprocess
import sys
import time

import pytest

from growth_solvers import solve
from growth_solvers.case_execution import remove_abandoned_scratch
from study_support import SMALL_STUDY, alive, command, ends, read_table, run_command, wait_for, write_study

ONE = 'programs = ["egm_nolabor"]\n'
# 4 programs x 170 x 170 x 103 values: 11,906,800 cases.
HUGE = ('programs = ["vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor"]\n[keys]\n'
        f"nk = {list(range(10, 180))}\nnz = {list(range(2, 172))}\nsim_length = {list(range(1, 104))}\n")
LONG_NAMES = (ONE + f'[keys]\nprecision = ["{"a" * 64}", "{"b" * 64}"]\noutput_format = ["{"c" * 64}", "d"]\n'
              "beta = [0.12345678901234566, 0.2]\nalpha = [0.12345678901234566, 0.3]\n")
REFUSED = [
    ("a scheduler that is no address", SMALL_STUDY, ["--scheduler", "garbage"], "--scheduler garbage: no port"),
    ("a scheduler without a port", SMALL_STUDY, ["--scheduler", "tcp://127.0.0.1"], "tcp://127.0.0.1: no port"),
    ("a port out of range", SMALL_STUDY, ["--scheduler", "tcp://127.0.0.1:99999"], "the port is not 1 to 65535"),
    ("another protocol", SMALL_STUDY, ["--scheduler", "http://127.0.0.1:8786"], "not an address PROTOCOL://"),
    ("a connect timeout without end", SMALL_STUDY, ["--scheduler", "tcp://127.0.0.1:8786", "--connect-timeout", "inf"],
     "--connect-timeout: must be a positive, finite number"),
    ("a 300-character string varied", ONE + f'[keys]\nprecision = ["{"s" * 300}", "single"]\n', [],
     "keys.precision: a string of 300 characters; at most 64"),
    ("a 300-character string fixed", ONE + f'[keys]\noutput_format = "{"t" * 300}"\n', [],
     "keys.output_format: a string of 300 characters"),
    ("folder names too long", LONG_NAMES, [], "folder name (its program and varied values) would be 212 characters"),
    ("a study name too long", f'name = "{"n" * 150}"\n' + ONE, [], "is not a folder name"),
    ("timeout = nan", ONE + "timeout = nan\n", [], "timeout: a positive, finite number of seconds"),
    ("timeout = inf", ONE + "timeout = inf\n", [], "timeout: a positive, finite number of seconds"),
    ("--timeout nan", SMALL_STUDY, ["--timeout", "nan"], "--timeout: must be a positive, finite number"),
    ("--timeout inf", SMALL_STUDY, ["--timeout", "inf"], "--timeout: must be a positive, finite number"),
    ("11.9 million cases", HUGE, [], "11,906,800 cases (the programs times the product of the varied values); "
                                     "at most 10,000"),
    ("threads against the study file's", ONE + "threads = 2\n", ["--threads", "3"], "threads = 2; --threads 3 differs"),
    ("threads of no number", SMALL_STUDY, ["--threads", "0"], "--threads: must be at least 1"),
]


@pytest.mark.parametrize("text, options, words", [r[1:] for r in REFUSED], ids=[r[0] for r in REFUSED])
def test_refused_up_front_with_one_line(tmp_path, fake_bin, fake_log, text, options, words):
    study = write_study(str(tmp_path), text)
    started = time.monotonic()
    run = run_command(study, tmp_path / "studies", fake_bin, *options, timeout=60)
    assert time.monotonic() - started < 20
    assert run.returncode == 2, run.stderr
    assert run.stderr.startswith("growth-study: ") and len(run.stderr.splitlines()) == 1, run.stderr
    assert words in run.stderr
    assert not (tmp_path / "studies").exists() and fake_log() == []


def test_a_second_runner_of_a_study_is_refused(tmp_path, fake_bin, fake_log, monkeypatch):
    monkeypatch.setenv("FAKE_SECONDS", "1.0")
    study, root = write_study(str(tmp_path), SMALL_STUDY), tmp_path / "studies"
    first = subprocess.Popen(command(study, root, fake_bin, "--jobs", "2"), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 60
        while not fake_log():
            assert time.monotonic() < deadline and first.poll() is None, "the first runner started no case"
            time.sleep(0.02)
        second = run_command(study, root, fake_bin, "--jobs", "2")
        _, err = first.communicate(timeout=120)
    finally:
        first.kill()
    assert second.returncode == 2 and len(second.stderr.splitlines()) == 1, second.stderr
    assert "another growth-study runs this study (pid" in second.stderr
    assert first.returncode == 0, err
    # No case ran twice; the first runner's table is whole.
    assert sorted(ends(fake_log()).values()) == [1] * 6
    assert [r["status"] for r in read_table(root / "small" / "results.csv")] == ["ok"] * 6


def _cut(text):
    return text[:len(text) // 2]


# Edits of one finished case's record: each makes the case run again.
RECORD_EDITS = [
    ("only status and identity", lambda r: json.dumps({"status": r["status"], "identity": r["identity"]})),
    ("a configuration that is no table", lambda r: json.dumps({**r, "configuration": "nk = 20"})),
    ("a time that is no number", lambda r: json.dumps({**r, "elapsed_seconds": "fast"})),
    ("a list", lambda r: json.dumps([r])),
    ("half a record", lambda r: _cut(json.dumps(r))),
]


@pytest.mark.parametrize("edit", [e[1] for e in RECORD_EDITS], ids=[e[0] for e in RECORD_EDITS])
def test_a_record_not_whole_runs_its_case_again(tmp_path, fake_bin, fake_log, edit):
    study = write_study(str(tmp_path), 'programs = ["vfi_labor"]\n[keys]\nnk = [20, 40]\nnz = 3\n')
    root = tmp_path / "studies"
    assert run_command(study, root, fake_bin).returncode == 0
    path = root / "small" / "vfi_labor-nk40" / "case.json"
    path.write_text(edit(json.loads(path.read_text())))
    before = len(fake_log())
    run = run_command(study, root, fake_bin)
    assert run.returncode == 0, run.stderr
    assert [(p, nk) for event, p, nk, *_ in fake_log()[before:] if event == "start"] == [("vfi_labor", "40")]
    assert json.loads(path.read_text())["configuration"]["nk"] == 40
    assert "(1 before this run)" in run.stdout


# Two runs into one folder: the second's solution alone comes back, and the folder holds its files only.
EARLIER_RUNS = [
    ("egm_labor", "both", "egm_nolabor", "text"),
    ("egm_labor", "text", "egm_nolabor", "text"),
    ("egm_nolabor", "hdf5", "egm_nolabor", "text"),
    ("egm_labor", "both", "egm_labor", "hdf5"),
]


@pytest.mark.parametrize("first, first_format, second, second_format", EARLIER_RUNS)
def test_solve_into_a_folder_returns_its_own_run(fake_bin, tmp_path, first, first_format, second, second_format):
    folder = tmp_path / "run"
    solve(first, bin_dir=fake_bin, folder=folder, nk=20, nz=3, beta=0.95, output_format=first_format)
    s = solve(second, bin_dir=fake_bin, folder=folder, nk=12, nz=3, beta=0.9, output_format=second_format)
    assert s.nk == 12 and s.value.shape == (12, 3) and s.config["beta"] == 0.9
    assert (s.g_l is not None) == (second == "egm_labor")
    assert s.source.endswith("solution.h5") == (second_format == "hdf5")
    results = {p.name for p in folder.iterdir()} - {"config.toml", "summary.json", "transcript.txt"}
    assert sorted(results) == sorted(s.figures["files"])


def hidden(folder):
    return sorted(p.name for p in folder.iterdir() if p.name.startswith("."))


def test_a_case_killed_at_its_time_limit_leaves_nothing_half_written(tmp_path, fake_bin, monkeypatch):
    monkeypatch.setenv("FAKE_SECONDS", "60")
    study = write_study(str(tmp_path), 'programs = ["egm_labor"]\ntimeout = 0.5\n[keys]\nnk = 20\nnz = 3\n')
    run = run_command(study, tmp_path / "studies", fake_bin)
    assert run.returncode == 1 and "time limit" in run.stderr
    assert hidden(tmp_path / "studies" / "small" / "egm_labor") == []


def test_what_a_killed_runner_left_is_cleared_when_the_case_runs_again(tmp_path, fake_bin, fake_log, monkeypatch):
    monkeypatch.setenv("FAKE_SECONDS", "60")
    study, root = write_study(str(tmp_path), 'programs = ["egm_labor"]\n[keys]\nnk = 20\nnz = 3\n'), tmp_path / "s"
    runner = subprocess.Popen(command(study, root, fake_bin), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(fake_log, 60, "the case to start")
    finally:
        runner.send_signal(signal.SIGKILL)
        runner.wait(timeout=30)
    folder = root / "small" / "egm_labor"
    program = int(fake_log()[0][3])
    wait_for(lambda: not alive(program), 30, "the program to end with its runner")
    assert hidden(folder) == [f".value.txt.{program % 1000000:06d}"]
    monkeypatch.setenv("FAKE_SECONDS", "0")
    assert run_command(study, root, fake_bin).returncode == 0
    assert hidden(folder) == []


def test_the_scratch_folders_of_killed_workers_are_removed(tmp_path):
    hold = ("import fcntl, sys, time\nf = open(sys.argv[1], 'wb')\nfcntl.flock(f, fcntl.LOCK_EX)\n"
            "print(flush=True)\ntime.sleep(600)\n")
    holders = {}
    for name in ("growth_case_killed_1", "growth_case_running_1", "growth_case_new_1", "other_1"):
        (tmp_path / name).mkdir()
    for name in ("growth_case_killed_1", "growth_case_running_1", "other_1"):
        holders[name] = subprocess.Popen([sys.executable, "-c", hold, str(tmp_path / name / ".owner")],
                                         stdout=subprocess.PIPE)
        holders[name].stdout.readline()  # holds the lock
    try:
        holders["growth_case_killed_1"].kill()
        holders["growth_case_killed_1"].wait(timeout=30)
        holders["other_1"].kill()
        holders["other_1"].wait(timeout=30)
        remove_abandoned_scratch(tmp_path)
        # The running case's folder and one just made (its lock not yet taken) stay; so does what is not a case's.
        assert sorted(p.name for p in tmp_path.iterdir()) == ["growth_case_new_1", "growth_case_running_1", "other_1"]
    finally:
        for holder in holders.values():
            holder.kill()
            holder.wait(timeout=30)
