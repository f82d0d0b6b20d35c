"""Running one program to its end, with a time limit, a stop request and the
child's own resource figures (os.wait4), never waiting forever."""

import os
import shutil
import signal
import subprocess
import time
from dataclasses import dataclass

# The program dies with the thread that started it (a killed runner or Dask
# worker leaves no orphan computing on), where util-linux's setpriv is there.
_SETPRIV = shutil.which("setpriv")
_POLL_SECONDS = 0.05


@dataclass
class Outcome:
    exit_status: int  # the program's exit status; -N when killed by signal N
    wall_seconds: float
    cpu_seconds: float  # user + system of the program
    peak_memory_kb: int  # largest resident set
    timed_out: bool = False
    interrupted: bool = False


def _guarded(command):
    if _SETPRIV:
        return [_SETPRIV, "--pdeathsig", "KILL", "--", *command]
    return list(command)


def _reap(pid, kill):
    if kill:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return os.wait4(pid, 0)


def run_program(command, cwd, stdout_path, stderr_path, env=None, timeout=None, stop=None):
    """Runs `command` in `cwd` with its output in two files. `stop` (a
    threading.Event) ends the run early; so does `timeout` (seconds)."""
    start = time.monotonic()
    with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
        process = subprocess.Popen(_guarded(command), cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=err)
    timed_out = interrupted = False
    try:
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid:
                break
            if timeout is not None and time.monotonic() - start > timeout:
                timed_out = True
            elif stop is not None and stop.is_set():
                interrupted = True
            if timed_out or interrupted:
                pid, status, usage = _reap(process.pid, kill=True)
                break
            if stop is not None:
                stop.wait(_POLL_SECONDS)
            else:
                time.sleep(_POLL_SECONDS)
    except BaseException:
        _reap(process.pid, kill=True)
        process.returncode = -signal.SIGKILL
        raise
    process.returncode = os.waitstatus_to_exitcode(status)
    return Outcome(process.returncode, time.monotonic() - start, usage.ru_utime + usage.ru_stime,
                   usage.ru_maxrss, timed_out, interrupted)
