"""A Dask scheduler and workers on localhost for one test: free ports (the
scheduler picks its own and says so in its scheduler file), every process in a
session of its own so that killing one takes its programs with it, all of them
ended at the end whatever happened."""

import json
import os
import signal
import subprocess
import time

import pytest

SCHEDULER = "/usr/bin/dask-scheduler"
WORKER = "/usr/bin/dask-worker"
START_SECONDS = 60


def _wait_for(condition, seconds, what, processes):
    deadline = time.monotonic() + seconds
    while not condition():
        for p in processes:
            if p.poll() is not None:
                raise AssertionError(f"{what}: {p.args[0]} ended with status {p.returncode}")
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.1)


class LocalCluster:
    def __init__(self, folder, env):
        self.folder = folder
        self.env = env
        self.processes = []
        self.address = None

    def _start(self, command, log_name):
        log = open(os.path.join(self.folder, log_name), "wb")
        process = subprocess.Popen(command, env=self.env, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True, cwd=self.folder)
        log.close()
        self.processes.append(process)
        return process

    def start_scheduler(self):
        file = os.path.join(self.folder, "scheduler.json")
        self._start([SCHEDULER, "--host", "127.0.0.1", "--port", "0", "--no-dashboard", "--no-show",
                     "--scheduler-file", file], "scheduler.log")

        def ready():
            try:
                with open(file) as f:
                    self.address = json.load(f)["address"]
                return True
            except (OSError, ValueError, KeyError):
                return False
        _wait_for(ready, START_SECONDS, "the scheduler", self.processes)
        return self.address

    def start_worker(self, name):
        directory = os.path.join(self.folder, name)
        os.makedirs(directory)
        return self._start([WORKER, self.address, "--name", name, "--nthreads", "1", "--no-nanny",
                            "--no-dashboard", "--host", "127.0.0.1", "--local-directory", directory,
                            "--death-timeout", "60"], f"{name}.log")

    def wait_for_workers(self, count):
        from distributed import Client
        with Client(self.address, timeout=START_SECONDS) as client:
            client.wait_for_workers(count, timeout=START_SECONDS)
            return sorted(client.run(os.getpid).values())

    @staticmethod
    def kill(process):
        """The process and every program it started (its session)."""
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait(timeout=30)

    def close(self):
        for process in reversed(self.processes):
            self.kill(process)


def available():
    if not (os.access(SCHEDULER, os.X_OK) and os.access(WORKER, os.X_OK)):
        return False
    try:
        import distributed  # noqa: F401
    except ImportError:
        return False
    return True


@pytest.fixture
def local_cluster(tmp_path):
    if not available():
        pytest.skip("Dask distributed (Debian python3-distributed) is not installed")
    folder = tmp_path / "cluster"
    folder.mkdir()
    cluster = LocalCluster(str(folder), dict(os.environ))
    try:
        yield cluster
    finally:
        cluster.close()
