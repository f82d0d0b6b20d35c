"""The same study on a Dask scheduler with two workers, one of them killed
while it runs a case: the table is complete and equal to the local run's."""

import os
import signal
import subprocess
import time

from dask_cluster import local_cluster  # noqa: F401 (the fixture)
from growth_solvers.results_table import DETERMINISTIC_COLUMNS
from study_support import SMALL_STUDY, alive, command, ends, read_table, run_command, wait_for, write_study
from conftest import PACKAGE_PARENT


def deterministic(rows):
    return [{k: v for k, v in r.items() if k in DETERMINISTIC_COLUMNS or k in ("nk", "nz")} for r in rows]


def test_a_study_survives_a_lost_worker(tmp_path, fake_bin, fake_log, monkeypatch, local_cluster):
    study = write_study(str(tmp_path), SMALL_STUDY)
    local = run_command(study, tmp_path / "local", fake_bin)
    assert local.returncode == 0, local.stderr
    local_start = len(fake_log())

    # The workers import the package and see the fakes' settings.
    scratch = tmp_path / "worker_tmp"
    scratch.mkdir()
    local_cluster.env.update({"PYTHONPATH": PACKAGE_PARENT, "FAKE_SECONDS": "2.0",
                              "FAKE_LOG": os.environ["FAKE_LOG"], "TMPDIR": str(scratch)})
    address = local_cluster.start_scheduler()
    doomed = local_cluster.start_worker("doomed")
    local_cluster.start_worker("survivor")
    assert doomed.pid in local_cluster.wait_for_workers(2)

    root = tmp_path / "cluster_run"
    runner = subprocess.Popen(command(study, root, fake_bin, "--scheduler", address), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 60
        while not any(e == "start" and ppid == str(doomed.pid) for e, _, _, _, ppid in fake_log()[local_start:]):
            assert time.monotonic() < deadline and runner.poll() is None, "no case started on the doomed worker"
            time.sleep(0.02)
        local_cluster.kill(doomed)
        out, err = runner.communicate(timeout=120)
    finally:
        runner.kill()
    assert runner.returncode == 0, err

    log = fake_log()[local_start:]
    lost = [(p, nk) for e, p, nk, _, ppid in log if e == "start" and ppid == str(doomed.pid)]
    assert lost and not any(e == "end" and ppid == str(doomed.pid) for e, *_, ppid in log)
    # The lost case ran again on the survivor; every case ended once on the cluster.
    assert all(count == 1 for count in ends(log).values()) and len(ends(log)) == 6
    local_rows = read_table(tmp_path / "local" / "small" / "results.csv")
    cluster_rows = read_table(root / "small" / "results.csv")
    assert len(cluster_rows) == 6 and all(r["status"] == "ok" for r in cluster_rows)
    assert deterministic(cluster_rows) == deterministic(local_rows)
    for row in cluster_rows:
        folder = root / "small" / row["case"]
        assert (folder / "case.json").is_file() and (folder / "value.txt").is_file()
    # The killed worker's scratch folder went with the next case the survivor ran.
    assert [p.name for p in scratch.iterdir() if p.name.startswith("growth_case_")] == []


def test_an_unreachable_scheduler_fails_soon(tmp_path, fake_bin):
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    study = write_study(str(tmp_path), SMALL_STUDY)
    started = time.monotonic()
    run = run_command(study, tmp_path / "studies", fake_bin, "--scheduler", f"tcp://127.0.0.1:{port}",
                      "--connect-timeout", "2", timeout=120)
    assert run.returncode == 1 and "127.0.0.1" in run.stderr
    assert time.monotonic() - started < 60



def test_an_interrupted_cluster_study_stops_its_running_cases(tmp_path, fake_bin, fake_log, local_cluster):
    local_cluster.env.update({"PYTHONPATH": PACKAGE_PARENT, "FAKE_SECONDS": "60",
                              "FAKE_LOG": os.environ["FAKE_LOG"]})
    address = local_cluster.start_scheduler()
    for name in ("one", "two"):
        local_cluster.start_worker(name)
    local_cluster.wait_for_workers(2)
    study = write_study(str(tmp_path), SMALL_STUDY)
    runner = subprocess.Popen(command(study, tmp_path / "studies", fake_bin, "--scheduler", address),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 60
        while len([line for line in fake_log() if line[0] == "start"]) < 2:
            assert time.monotonic() < deadline and runner.poll() is None, "the cases did not start"
            time.sleep(0.02)
        runner.send_signal(signal.SIGINT)
        _, err = runner.communicate(timeout=60)
    finally:
        runner.kill()
    assert runner.returncode == 130, err
    started = [pid for event, _, _, pid, _ in fake_log() if event == "start"]
    wait_for(lambda: not any(alive(pid) for pid in started), 20, "the programs of the stopped cases to end")
    # Neither the stopped cases nor the queued ones ran on, or began later.
    time.sleep(1)
    assert [line[0] for line in fake_log()].count("start") == len(started)
    assert "end" not in [line[0] for line in fake_log()]
