"""Running one program: its own peak memory (not the runner's), its CPU time,
the time limit and the stop request."""

import resource
import sys
import threading
import time

from growth_solvers.running import run_program

HOLD_MB = 150


def run(tmp_path, command, **options):
    return run_program(command, tmp_path, tmp_path / "out.txt", tmp_path / "err.txt", **options)


def test_the_peak_memory_is_the_programs_own(tmp_path):
    runner_kb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    small = run(tmp_path, ["sleep", "0.3"])
    assert small.exit_status == 0 and small.peak_memory_kb is not None
    assert small.peak_memory_kb < min(runner_kb / 2, 16 * 1024)
    hold = (f"import time; b = bytearray({HOLD_MB} << 20); b[::4096] = b'x' * len(b[::4096]); "
            "time.sleep(0.3)")
    large = run(tmp_path, [sys.executable, "-c", hold])
    assert large.exit_status == 0 and large.peak_memory_kb >= HOLD_MB * 1024
    assert large.cpu_seconds > 0


def test_a_run_ends_at_its_time_limit_or_when_asked(tmp_path):
    started = time.monotonic()
    late = run(tmp_path, ["sleep", "60"], timeout=0.3)
    assert late.timed_out and late.exit_status < 0 and not late.interrupted
    stop = threading.Event()
    threading.Timer(0.3, stop.set).start()
    asked = run(tmp_path, ["sleep", "60"], stop=stop)
    assert asked.interrupted and asked.exit_status < 0
    assert time.monotonic() - started < 30
    failed = run(tmp_path, ["sh", "-c", "echo oops >&2; exit 7"])
    assert failed.exit_status == 7 and (tmp_path / "err.txt").read_text() == "oops\n"
