"""Running one program to its end, with a time limit, a stop request and the
program's own resource figures, never waiting forever.

The peak memory is the program's high-water mark (VmHWM in /proc), read while
it runs: the ru_maxrss that wait4 reports starts from the resident size of the
process that started it (this Python runner, tens of megabytes), which would
hide a small program's figure.
"""

import os
import shutil
import signal
import subprocess
import time
from dataclasses import dataclass

# The program dies with the thread that started it (a killed runner or Dask
# worker leaves no orphan computing on), where util-linux's setpriv is there.
_SETPRIV = shutil.which("setpriv")
# Short at first, so that a short run is measured too.
_POLL_SECONDS = (0.002, 0.005, 0.01, 0.02, 0.05)


@dataclass
class Outcome:
    exit_status: int  # the program's exit status; -N when killed by signal N
    wall_seconds: float
    cpu_seconds: float  # user + system of the program
    peak_memory_kb: int  # largest resident set seen; None when never read
    timed_out: bool = False
    interrupted: bool = False


def _guarded(command):
    if _SETPRIV:
        return [_SETPRIV, "--pdeathsig", "KILL", "--", *command]
    return list(command)


def _high_water_kb(pid):
    try:
        with open(f"/proc/{pid}/status", "rb") as f:
            for line in f:
                if line.startswith(b"VmHWM:"):
                    return int(line.split()[1])
    except (OSError, ValueError, IndexError):
        pass
    return None  # not Linux, or the program has just ended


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
    peak = None
    polls = 0
    try:
        while True:
            high_water = _high_water_kb(process.pid)
            if high_water is not None:
                peak = max(peak or 0, high_water)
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
            pause = _POLL_SECONDS[min(polls, len(_POLL_SECONDS) - 1)]
            polls += 1
            if stop is not None:
                stop.wait(pause)
            else:
                time.sleep(pause)
    except BaseException:
        _reap(process.pid, kill=True)
        process.returncode = -signal.SIGKILL
        raise
    process.returncode = os.waitstatus_to_exitcode(status)
    return Outcome(process.returncode, time.monotonic() - start, usage.ru_utime + usage.ru_stime, peak,
                   timed_out, interrupted)
