"""One run of a program in a folder of its own: its configuration file, its
transcript and error output, and the JSON summary it writes (--summary)."""

import os
import re
import signal
from dataclasses import dataclass
from pathlib import Path

from .keys import config_text
from .programs import capabilities
from .running import Outcome, run_program
from .summary_record import SUMMARY_FILE, record_or_none
from .transcript import TRANSCRIPT_FILE

CONFIG_FILE = "config.toml"
STDERR_FILE = "stderr.txt"

# Exit statuses of the programs.
EXIT_OK, EXIT_FAILURE, EXIT_REFUSED, EXIT_NOT_CONVERGED = 0, 1, 2, 3

# The files a program may write into its folder; summary.json lists those it did.
RESULT_FILES = ("Tauchen.txt", "transition.txt", "grid_k.txt", "euler_errors.txt", "value.txt", "g_k.txt", "g_c.txt",
                "g_l.txt", "moments.txt", "irf.txt", "distribution.txt", "solution.h5")
# A result file in the making: hidden, beside its final name, with a six-character
# suffix (mkstemp's). A killed program leaves it.
_TEMPORARY = re.compile(r"^\.(?P<name>.+)\.[A-Za-z0-9_]{6}$")

_MESSAGE_LINES = 20


@dataclass
class ProgramRun:
    program: str
    folder: Path
    outcome: Outcome
    summary: dict  # the program's --summary record; None when it wrote none
    stderr: str
    threads: int = None  # the threads it ran on; None: the OpenMP build's default, all cores

    @property
    def exit_status(self):
        return self.outcome.exit_status

    @property
    def message(self):
        """Why the run failed, in the program's words where it gave any."""
        if self.outcome.timed_out:
            return f"stopped at the time limit after {self.outcome.wall_seconds:.0f} s"
        if self.outcome.interrupted:
            return "interrupted"
        if self.summary and str(self.summary.get("message") or "").strip():
            return str(self.summary["message"]).strip()
        lines = [line for line in self.stderr.splitlines() if line.strip()]
        if lines:
            return "\n".join(lines[-_MESSAGE_LINES:])
        if self.exit_status < 0:
            return f"killed by {signal.Signals(-self.exit_status).name}"
        return f"exit status {self.exit_status}" if self.exit_status else ""


def remove_stale_results(folder, written):
    """Removes the result files an earlier run left that this run (which wrote
    `written`) did not: the folder then holds one run's set."""
    for name in RESULT_FILES:
        if name not in written:
            (Path(folder) / name).unlink(missing_ok=True)


def remove_temporaries(folder):
    """Removes the half-written result files of a program that was killed."""
    for path in Path(folder).iterdir():
        match = _TEMPORARY.match(path.name)
        if match and match.group("name") in (*RESULT_FILES, SUMMARY_FILE) and path.is_file():
            path.unlink(missing_ok=True)


def _environment(threads):
    env = dict(os.environ)
    if threads:
        env["OMP_NUM_THREADS"] = str(threads)
    return env


def run_in_folder(executable, program, folder, keys, threads=None, timeout=None, stop=None):
    """Writes the configuration file into `folder` and runs the program there."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    (folder / CONFIG_FILE).write_text(config_text(keys), encoding="utf-8")
    (folder / SUMMARY_FILE).unlink(missing_ok=True)
    command = [str(executable), "--config", CONFIG_FILE, "--output-dir", ".", "--summary", SUMMARY_FILE]
    if capabilities(executable).threads:
        if threads:
            command += ["--threads", str(threads)]
    else:
        threads = 1  # a build without OpenMP
    try:
        outcome = run_program(command, folder, folder / TRANSCRIPT_FILE, folder / STDERR_FILE,
                              env=_environment(threads), timeout=timeout, stop=stop)
    except BaseException:  # the program was killed with the caller (Ctrl-C)
        remove_temporaries(folder)
        raise
    if outcome.exit_status < 0:  # killed, by the time limit, a stop or the system
        remove_temporaries(folder)
    stderr = (folder / STDERR_FILE).read_text(encoding="utf-8", errors="replace")
    if not stderr:
        (folder / STDERR_FILE).unlink()
    return ProgramRun(program, folder, outcome, record_or_none(folder / SUMMARY_FILE), stderr, threads)
