"""The study runner on this machine with fake programs: study files, case
folders, the table and figures, resuming an interrupted study."""

import json
import os
import shutil
import signal
import subprocess
import sys
import time
import tomllib

import pytest

from growth_solvers import StudyError, read_study, run_study
from growth_solvers.executors import LocalExecutor, plan_local
from study_support import SMALL_STUDY, alive, command, ends, read_table, run_command, wait_for, write_study

PNG = b"\x89PNG\r\n\x1a\n"


@pytest.mark.parametrize("text, words", [
    ('programs = ["egm_nolabor"]\nbogus = 1\n', "unknown entry 'bogus'"),
    ('programs = ["egm_nolabor"]\n[keys]\nbta = [0.9]\n', "'bta' (did you mean 'beta'?)"),
    ('programs = ["egm_nolabor"]\n[keys]\nnk = []\n', "keys.nk: an empty list"),
    ('programs = ["egm_nolabor"]\n[keys]\nnk = [20, 20]\n', "keys.nk: a value is listed twice"),
    ('programs = ["egm_nolabour"]\n', "unknown program 'egm_nolabour' (did you mean 'egm_nolabor'?)"),
    ('programs = []\n', "programs: a list of one or more"),
    ('programs = ["egm_nolabor", "egm_nolabor"]\n', "listed twice"),
    ('name = "../up"\nprograms = ["egm_nolabor"]\n', "not a folder name"),
    ('programs = ["egm_nolabor"]\ntimeout = -3\n', "timeout: a positive, finite number"),
    ('programs = ["egm_nolabor"]\n[keys]\nnk = [20, [1]]\n', "is not a number"),
    ('programs = ["egm_nolabor"]\nnk = = 3\n', "line 2, column 6"),
    ('programs = ["egm_nolabor"]\ncases = [1]\n', "cases: a list of tables"),
    ('programs = ["egm_nolabor"]\n[[cases]]\n', "cases[1]: a case without keys"),
    ('programs = ["egm_nolabor"]\n[[cases]]\nbta = 0.9\n', "cases[1]: unknown configuration key 'bta'"),
    ('programs = ["egm_nolabor"]\n[[cases]]\nbeta = [0.9]\n', "cases[1].beta: [0.9] is not a number"),
    ('programs = ["egm_nolabor"]\n[keys]\nbeta = [0.9, 0.95]\n[[cases]]\nbeta = 0.9\n',
     "cases[1].beta: the key is also given in [keys]"),
    ('programs = ["egm_nolabor"]\n[keys]\nnz = 3\n[[cases]]\nnz = 5\n', "cases[1].nz: the key is also given"),
    ('programs = ["egm_nolabor"]\n[[cases]]\nbeta = 0.9\ntau = 2.0\n[[cases]]\ntau = 2.0\nbeta = 0.9\n',
     "cases: a case is listed twice"),
])
def test_a_bad_study_file_is_refused_before_anything_runs(tmp_path, fake_bin, fake_log, text, words):
    study = write_study(str(tmp_path), text)
    with pytest.raises(StudyError) as raised:
        read_study(study)
    assert words in str(raised.value)
    run = run_command(study, tmp_path / "studies", fake_bin)
    assert run.returncode == 2 and words in run.stderr
    assert not (tmp_path / "studies").exists() and fake_log() == []


def test_cases_are_the_product_with_a_fixed_seed(tmp_path):
    study = read_study(write_study(str(tmp_path), SMALL_STUDY.replace("nz = 3", "nz = 3\nbeta = [0.95, 0.99]")))
    names = [c.name for c in study.cases]
    assert len(names) == 2 * 3 * 2 and names[:2] == ["egm_nolabor-nk20-beta0.95", "egm_nolabor-nk20-beta0.99"]
    assert all(c.keys["seed"] == 1 and c.keys["nz"] == 3 for c in study.cases)
    assert read_study(write_study(str(tmp_path), SMALL_STUDY + "seed = 7\n")).cases[0].keys["seed"] == 7


def test_listed_cases_run_under_every_program_and_varied_value(tmp_path):
    text = SMALL_STUDY + "[[cases]]\nbeta = 0.95\ntau = 1.0\n[[cases]]\nbeta = 0.9\nseed = 4\n"
    study = read_study(write_study(str(tmp_path), text))
    assert len(study.cases) == 2 * 3 * 2
    first, second = study.cases[:2]
    assert (first.name, second.name) == ("egm_nolabor-nk20-case1", "egm_nolabor-nk20-case2")
    assert first.keys == {"nz": 3, "seed": 1, "nk": 20, "beta": 0.95, "tau": 1.0}
    assert second.keys == {"nz": 3, "seed": 4, "nk": 20, "beta": 0.9}
    # The listed keys are columns of the table, empty where a case does not set one.
    assert list(study.varied) == ["nk", "beta", "tau", "seed"]
    assert second.varied == {"nk": 20, "beta": 0.9, "tau": None, "seed": 4}


@pytest.mark.parametrize("pending, cores, jobs, threads, planned", [
    (20, 15, None, None, (15, 1)),
    (4, 15, None, None, (4, 3)),
    (1, 15, None, None, (1, 15)),
    (20, 2, None, None, (2, 1)),
    (20, 15, None, 4, (3, 4)),
    (20, 15, 2, None, (2, 7)),
    (20, 3, None, 8, (1, 8)),
])
def test_cases_share_the_cores(pending, cores, jobs, threads, planned):
    assert plan_local(pending, cores, jobs, threads) == planned


def test_every_case_is_a_row_with_its_status(tmp_path, fake_bin):
    text = SMALL_STUDY.replace("nk = [20, 40, 80]", "nk = [20, 5]\nmax_iterations = [100, 2]\nseed = [1, -1]")
    run = run_command(write_study(str(tmp_path), text), tmp_path / "studies", fake_bin)
    assert run.returncode == 1, run.stderr
    folder = tmp_path / "studies" / "small"
    rows = {r["case"]: r for r in read_table(folder / "results.csv")}
    assert len(rows) == 2 * 2 * 2 * 2
    expected = {"nk20-max_iterations100-seed1": ("ok", "true", ""),
                "nk20-max_iterations2-seed1": ("not converged", "false", "stopped after 2 iterations"),
                "nk5-max_iterations100-seed1": ("refused", "false", "nk = 5: must be at least 10"),
                "nk20-max_iterations100-seed-1": ("failed", "false", "out of memory")}
    for suffix, (status, converged, reason) in expected.items():
        row = rows[f"vfi_labor-{suffix}"]
        assert (row["status"], row["converged"]) == (status, converged)
        assert reason in row["reason"]
        assert f"vfi_labor-{suffix}: {status}" in run.stderr or status == "ok"
    ok = rows["egm_nolabor-nk20-max_iterations100-seed1"]
    assert list(ok)[:6] == ["case", "program", "nk", "max_iterations", "seed", "converged"]
    assert float(ok["max_log10_euler"]) < float(ok["mean_log10_euler"]) + 2 < 0
    assert int(ok["iterations"]) > 0 and float(ok["peak_memory_mb"]) > 0 and float(ok["cpu_seconds"]) >= 0
    assert "| refused | nk = 5: must be at least 10 |" in (folder / "results.md").read_text()
    for figure in ("accuracy_vs_time.png", "euler_errors_vs_nk.png"):
        assert (folder / "figures" / figure).read_bytes().startswith(PNG)


def test_a_case_folder_reruns_by_hand(tmp_path, fake_bin):
    result = run_study(write_study(str(tmp_path), SMALL_STUDY), root=tmp_path / "studies", bin_dir=fake_bin,
                       progress=False, figures=False)
    assert result.complete
    case = result.study.cases[1]
    folder = result.folder / case.name
    with open(folder / "config.toml", "rb") as f:
        assert tomllib.load(f) == case.keys
    by_hand = subprocess.run([os.path.join(fake_bin, case.program), "--config", "config.toml", "--output-dir",
                              "again"], cwd=folder, capture_output=True, timeout=60)
    assert by_hand.returncode == 0
    assert (folder / "again" / "value.txt").read_bytes() == (folder / "value.txt").read_bytes()


def test_finished_cases_are_skipped_changed_and_failed_ones_run_again(tmp_path, fake_bin, fake_log):
    text = SMALL_STUDY.replace("nk = [20, 40, 80]", "nk = [20, 5]\nseed = [1, -1]")
    study = write_study(str(tmp_path), text)
    root = tmp_path / "studies"
    assert run_command(study, root, fake_bin).returncode == 1
    first = len(fake_log())
    assert run_command(study, root, fake_bin).returncode == 1
    # Only the failures (seed -1 at nk 20) run again: a refusal is the program's own answer.
    again = [line for line in fake_log()[first:] if line[0] == "start"]
    assert sorted((p, nk) for _, p, nk, *_ in again) == [("egm_nolabor", "20"), ("vfi_labor", "20")]
    study = write_study(str(tmp_path), text.replace("nz = 3", "nz = 4"))
    before = len(fake_log())
    run_command(study, root, fake_bin)
    assert len([line for line in fake_log()[before:] if line[0] == "start"]) == 4 * 2 - 4  # nk 5 is refused first


@pytest.mark.parametrize("stop", [signal.SIGINT, signal.SIGTERM])
def test_an_interrupted_study_resumes_without_running_a_case_twice(tmp_path, fake_bin, fake_log, monkeypatch, stop):
    monkeypatch.setenv("FAKE_SECONDS", "1.0")
    study = write_study(str(tmp_path), SMALL_STUDY)
    root = tmp_path / "studies"
    process = subprocess.Popen(command(study, root, fake_bin, "--jobs", "2"), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    try:
        wait_for(lambda: sum(ends(fake_log()).values()) >= 2, 60, "two cases to end")
        process.send_signal(stop)
        _, err = process.communicate(timeout=60)
    finally:
        process.kill()
    assert process.returncode == 130, err
    assert "interrupted" in err
    first = fake_log()
    finished = set(ends(first))
    assert 2 <= len(finished) < 6
    rows = read_table(root / "small" / "results.csv")
    # A program may end in the moment the runner is stopped, before its case
    # is recorded: that case counts as not run and runs again.
    recorded = {(r["program"], r["nk"]) for r in rows if r["status"] == "ok"}
    assert recorded and recorded <= finished
    assert [r["status"] for r in rows].count("not run") == 6 - len(recorded)
    # The cases that were running were stopped with the runner.
    started = {(p, nk): pid for event, p, nk, pid, _ in first if event == "start"}
    assert not any(alive(pid) for key, pid in started.items() if key not in finished)

    run = run_command(study, root, fake_bin, "--jobs", "2")
    assert run.returncode == 0, run.stderr
    assert f"({len(recorded)} before this run)" in run.stdout
    second = fake_log()[len(first):]
    assert not any((p, nk) in recorded for event, p, nk, *_ in second if event == "start")
    # No recorded case ran twice; every case ended.
    counts = ends(fake_log())
    assert set(counts) == {(p, nk) for p in ("egm_nolabor", "vfi_labor") for nk in ("20", "40", "80")}
    assert all(counts[case] == 1 for case in recorded)
    assert all(r["status"] == "ok" for r in read_table(root / "small" / "results.csv"))


def test_a_resumed_study_keeps_the_threads_of_its_first_pass(tmp_path, fake_bin, fake_log, monkeypatch):
    import growth_solvers.executors as executors
    monkeypatch.setattr(executors, "usable_cores", lambda: 6)
    text = SMALL_STUDY.replace("nk = [20, 40, 80]", "nk = [20, 40, 80]\nseed = [1, -1]")
    study, root = write_study(str(tmp_path), text), tmp_path / "studies"

    def threads_of_runs():
        """Threads of each case in the table, and how many cases ran."""
        started = len([line for line in fake_log() if line[0] == "start"])
        result = run_study(study, root=root, bin_dir=fake_bin, progress=False, figures=False)
        ran = len([line for line in fake_log() if line[0] == "start"]) - started
        table = read_table(result.folder / "results.csv")
        return {r["threads"] for r in table}, {r["threads"] for r in table if r["status"] == "failed"}, ran

    # 12 cases on 6 cores: 6 at a time on one thread each. The 6 that failed run again;
    # alone on 15 cores they would get 2 threads each, but keep the first pass's one.
    assert threads_of_runs() == ({"1"}, {"1"}, 12)
    monkeypatch.setattr(executors, "usable_cores", lambda: 15)
    assert threads_of_runs() == ({"1"}, {"1"}, 6)
    with open(root / "small" / "egm_nolabor-nk20-seed1" / "case.json") as f:
        assert json.load(f)["threads"] == 1

    refused = run_command(study, root, fake_bin, "--threads", "3")
    assert refused.returncode == 2 and len(refused.stderr.splitlines()) == 1
    assert "ran on 1 thread(s) each, and --threads 3 would mix thread counts" in refused.stderr
    # A study file that gives its own threads runs every case on them.
    study = write_study(str(tmp_path), text.replace("[keys]", "threads = 2\n[keys]"))
    assert threads_of_runs() == ({"2"}, {"2"}, 12)
    assert run_command(study, root, fake_bin, "--threads", "3").returncode == 2


def test_a_case_past_the_time_limit_fails(tmp_path, fake_bin, monkeypatch):
    monkeypatch.setenv("FAKE_SECONDS", "60")
    study = write_study(str(tmp_path), 'programs = ["egm_labor"]\ntimeout = 0.5\n[keys]\nnk = 20\nnz = 3\n')
    started = time.monotonic()
    result = run_study(study, LocalExecutor(), root=tmp_path / "studies", bin_dir=fake_bin, progress=False,
                       figures=False)
    assert time.monotonic() - started < 30
    (row,) = result.rows
    assert row["status"] == "failed" and "time limit" in row["reason"] and not result.complete


def test_the_shipped_grid_study():
    study = read_study(os.path.join(os.path.dirname(__file__), "..", "..", "studies", "grid_accuracy.toml"))
    assert study.name == "grid_accuracy" and len(study.cases) == 4 * 5
    assert {c.keys["nk"] for c in study.cases} == {250, 500, 1000, 2000, 4000}
    assert len({c.keys["seed"] for c in study.cases}) == 1


def test_the_shipped_calibration_sweep_is_its_generators_output(tmp_path):
    root = os.path.join(os.path.dirname(__file__), "..", "..")
    shipped = os.path.join(root, "studies", "calibration_sweep.toml")
    again = tmp_path / "again.toml"
    subprocess.run([sys.executable, os.path.join(root, "tools", "calibration_sweep.py"), "write", str(again)],
                   check=True)
    with open(shipped) as f:
        assert again.read_text() == f.read()
    study = read_study(shipped)
    assert len(study.cases) == 4 * 2 * 60
    assert {c.keys["nk"] for c in study.cases} == {200, 1000}
    assert all(0.9 <= c.keys["beta"] <= 0.995 and c.keys["delta"] in (0.01, 0.025, 0.1, 1.0) for c in study.cases)


def test_a_case_whose_folder_cannot_be_made_fails_alone(tmp_path, fake_bin):
    study = write_study(str(tmp_path), SMALL_STUDY)
    root = tmp_path / "studies"
    (root / "small").mkdir(parents=True)
    (root / "small" / "vfi_labor-nk40").write_text("a file where the case's folder goes")
    run = run_command(study, root, fake_bin)
    assert run.returncode == 1
    rows = {r["case"]: r for r in read_table(root / "small" / "results.csv")}
    assert rows["vfi_labor-nk40"]["status"] == "failed" and "vfi_labor-nk40" in rows["vfi_labor-nk40"]["reason"]
    assert [r["status"] for r in rows.values()].count("ok") == 5


def test_a_killed_runner_leaves_no_program_running(tmp_path, fake_bin, fake_log, monkeypatch):
    if not shutil.which("setpriv"):
        pytest.skip("util-linux's setpriv is not installed")
    monkeypatch.setenv("FAKE_SECONDS", "60")
    study = write_study(str(tmp_path), SMALL_STUDY)
    process = subprocess.Popen(command(study, tmp_path / "studies", fake_bin, "--jobs", "2"),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: len(fake_log()) >= 2, 60, "two cases to start")
    finally:
        process.kill()
        process.wait(timeout=30)
    pids = [pid for event, _, _, pid, _ in fake_log() if event == "start"]
    wait_for(lambda: not any(alive(pid) for pid in pids), 30, "the programs to end with the runner")
