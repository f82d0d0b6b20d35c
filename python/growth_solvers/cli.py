"""growth-study STUDY.toml: the command line of run_study."""

import argparse
import math
import os
import signal
import sys

from .case_record import OK
from .executors import DaskExecutor, LocalExecutor
from .scheduler_address import SchedulerAddressError
from .keys import ConfigKeyError
from .study import run_study
from .study_file import StudyError, read_study

EXIT_COMPLETE, EXIT_INCOMPLETE, EXIT_REFUSED, EXIT_INTERRUPTED = 0, 1, 2, 130


def _positive_int(text):
    value = int(text)
    if value < 1:
        raise argparse.ArgumentTypeError("must be at least 1")
    return value


def _positive_float(text):
    value = float(text)
    if not (math.isfinite(value) and value > 0):
        raise argparse.ArgumentTypeError("must be a positive, finite number")
    return value


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        """One line, as every refusal of the suite."""
        self.exit(EXIT_REFUSED, f"{self.prog}: {message} (see --help)\n")


def parser():
    p = _Parser(
        prog="growth-study",
        description="Runs every case of a study (programs times the product of the varied keys), each in "
                    "ROOT/<study>/<case>/; a case already finished with the same configuration is skipped. "
                    "Writes results.csv, results.md and figures/. Exit status: 0 every case converged, "
                    "1 some case did not converge or failed, 2 a study file or option refused, "
                    "130 interrupted.")
    p.add_argument("study", help="the study file (TOML)")
    p.add_argument("--scheduler", metavar="tcp://HOST:PORT",
                   help="run the cases on the workers of this Dask distributed scheduler")
    p.add_argument("--connect-timeout", type=_positive_float, default=30, metavar="SECONDS",
                   help="how long to try to reach the scheduler (default: 30)")
    p.add_argument("--jobs", type=_positive_int, help="cases at a time on this machine (default: as cores allow)")
    p.add_argument("--threads", type=_positive_int,
                   help="threads per case (default: the study file's, else those its finished cases ran on, else "
                        "the cores shared among the study's cases; 1 on a cluster)")
    p.add_argument("--bin", metavar="DIR", help="the folder of the programs (default: installed, or built here)")
    p.add_argument("--root", metavar="DIR", default="studies", help="where the study's folder goes (default: studies)")
    p.add_argument("--timeout", type=_positive_float, metavar="SECONDS",
                   help="stop a case that runs longer and mark it failed (default: the study's timeout, or none)")
    p.add_argument("--no-progress", action="store_true", help="no progress bar")
    p.add_argument("--no-figures", action="store_true", help="write the tables only")
    return p


def _terminate(signum, frame):
    raise KeyboardInterrupt


def _report(result):
    bad = [r for r in (result.records.get(c.name) for c in result.study.cases) if r and r["status"] != OK]
    missing = [c.name for c in result.study.cases if c.name not in result.records]
    for record in bad:
        reason = (record.get("reason") or "").splitlines()
        print(f"{record['case']}: {record['status']}" + (f": {reason[-1]}" if reason else ""), file=sys.stderr)
    for name in missing:
        print(f"{name}: not run", file=sys.stderr)
    done = len(result.study.cases) - len(missing)
    print(f"{done} of {len(result.study.cases)} case(s) finished ({len(result.skipped)} before this run), "
          f"{len(bad)} not ok; table: {result.tables[0]}")


def main(argv=None):
    args = parser().parse_args(argv)
    if args.scheduler and args.jobs:
        print("growth-study: --jobs is for local runs; a cluster runs as many cases as it has worker threads",
              file=sys.stderr)
        return EXIT_REFUSED
    try:
        executor = (DaskExecutor(args.scheduler, threads=args.threads, connect_timeout=args.connect_timeout)
                    if args.scheduler else LocalExecutor(jobs=args.jobs, threads=args.threads))
        study = read_study(args.study)
    except (StudyError, ConfigKeyError, SchedulerAddressError) as e:
        print(f"growth-study: {e}", file=sys.stderr)
        return EXIT_REFUSED
    # Workers resolve the folder themselves, from wherever they were started.
    bin_dir = os.path.abspath(args.bin) if args.bin else None
    signal.signal(signal.SIGTERM, _terminate)
    where = f"on the Dask scheduler {args.scheduler}" if args.scheduler else "on this machine"
    print(f"{study.name}: {len(study.cases)} case(s) {where}", flush=True)
    try:
        result = run_study(study, executor, root=args.root, bin_dir=bin_dir, timeout=args.timeout,
                           progress=not args.no_progress, figures=not args.no_figures)
    except KeyboardInterrupt:
        print("growth-study: interrupted; the finished cases are kept, run the same command to go on",
              file=sys.stderr)
        return EXIT_INTERRUPTED
    except StudyError as e:
        print(f"growth-study: {e}", file=sys.stderr)
        return EXIT_REFUSED
    except OSError as e:
        print(f"growth-study: {e}", file=sys.stderr)
        return EXIT_INCOMPLETE
    _report(result)
    return EXIT_COMPLETE if result.complete else EXIT_INCOMPLETE
