"""Commands of the tools tests, each under a deadline of its own.

A command runs in a session of its own. When its deadline passes, every
process of that session is killed (the programs solve_all.sh started, which
GNU timeout moves to a process group of their own, as well) and the test fails
with a message that says so. The command also dies with the test process,
should the test be ended from outside first; what it started then ends at the
per-program time limit the tests give solve_all.sh.
"""

import ctypes
import os
import signal
import subprocess

_PR_SET_PDEATHSIG = 1


def _die_with_the_test():
    ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def _session_members(session):
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                # After the command name in parentheses: state, ppid, pgrp, session.
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session:
            members.append(int(entry))
    return members


def end_session(session):
    """Kills every process of the session, again while new ones appear."""
    for _ in range(10):
        members = _session_members(session)
        if not members:
            return
        for pid in members:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


class DeadlinePassed(AssertionError):
    pass


def run(args, seconds, **kwargs):
    """subprocess.run(args, capture_output=True, text=True, **kwargs), ended
    with all it started when `seconds` have passed (DeadlinePassed)."""
    with subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
                          preexec_fn=_die_with_the_test, **kwargs) as process:
        try:
            out, err = process.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            end_session(process.pid)
            out, err = process.communicate()
            raise DeadlinePassed(f"{' '.join(args)} was still running after its deadline of {seconds} s; "
                                 f"it and every process it started were killed\n{err[-3000:]}") from None
        finally:
            # Nothing it started outlives the command.
            end_session(process.pid)
    return subprocess.CompletedProcess(args, process.returncode, out, err)
