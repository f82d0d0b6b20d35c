"""Where the cases run: side by side on this machine, or on a Dask
distributed cluster through its scheduler."""

import os
import threading
import uuid
from concurrent.futures import ThreadPoolExecutor, as_completed

from .case_execution import execute_case, execute_case_remotely, stop_batch, store_remote_case
from .case_record import FAILED, new_record
from .scheduler_address import check_scheduler_address

# How long an interrupted runner waits for the cluster to take its stop request.
STOP_SECONDS = 15


class SchedulerUnreachable(OSError):
    """A scheduler that could not be reached, or would not take the client."""


def usable_cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def plan_local(pending, cores, jobs=None, threads=None):
    """Cases at a time and threads per case: every core used, none twice."""
    if jobs is None:
        jobs = max(1, cores // threads) if threads else max(1, min(pending, cores))
    if threads is None:
        threads = max(1, cores // jobs)
    return jobs, threads


class LocalExecutor:
    def __init__(self, jobs=None, threads=None):
        self.jobs = jobs
        self.threads = threads  # per case; None: as the cores allow

    def default_threads(self, cases):
        """Threads per case for a study of `cases` cases, all of them to run."""
        return plan_local(cases, usable_cores(), self.jobs)[1]

    def run(self, work, bin_dir, timeout, progress, on_record, threads):
        """`work` is a list of (case, folder), each case run on `threads` threads;
        `on_record(case, record)` sees each ending."""
        jobs, threads = plan_local(len(work), usable_cores(), self.jobs, threads)
        progress.describe(f"{jobs} at a time x {threads} thread(s)")
        stop = threading.Event()

        def one(case, folder):
            progress.started()
            try:
                return execute_case(case, folder, bin_dir, threads, timeout, stop)
            except OSError as e:  # the case's folder or files: the case fails, the study goes on
                return new_record(case, FAILED, f"{type(e).__name__}: {e}", threads=threads)

        pool = ThreadPoolExecutor(max_workers=jobs)
        futures = {pool.submit(one, case, folder): case for case, folder in work}
        delivered = set()
        try:
            for future in as_completed(futures):
                delivered.add(future)
                on_record(futures[future], future.result())
        except BaseException:
            # Running programs are killed and leave no record; queued cases do not start. A case
            # that ended meanwhile has its record on disk, and gets its row too.
            stop.set()
            for future in futures:
                future.cancel()
            pool.shutdown(wait=True)
            for future, case in futures.items():
                if future not in delivered and future.done() and not future.cancelled() and not future.exception():
                    on_record(case, future.result())
            raise
        finally:
            pool.shutdown(wait=True)


class DaskExecutor:
    """Sends each case to a Dask scheduler; its workers run the installed programs.
    A case a lost worker was running is run again elsewhere by the scheduler;
    its record is written once, here, from the one result."""

    def __init__(self, scheduler, threads=None, connect_timeout=30):
        self.scheduler = check_scheduler_address(scheduler)
        self.threads = threads  # per case; None: 1
        self.connect_timeout = connect_timeout

    def default_threads(self, cases):
        return 1

    def run(self, work, bin_dir, timeout, progress, on_record, threads):
        from distributed import Client
        from distributed import as_completed as dask_completed

        try:
            client = Client(self.scheduler, timeout=self.connect_timeout)
        except Exception as e:  # Dask's errors of connection differ by protocol and version
            raise SchedulerUnreachable(f"the Dask scheduler {self.scheduler}: {e}") from None
        progress.describe(f"{self.scheduler}, {threads} thread(s) per case")
        batch = uuid.uuid4().hex[:8]
        futures = {}
        try:
            for case, folder in work:
                future = client.submit(execute_case_remotely, case, bin_dir, threads, timeout, batch,
                                       key=f"growth-case-{case.name}-{batch}", pure=False)
                futures[future] = (case, folder)
            progress.started(len(futures))
            for future in dask_completed(futures):
                case, folder = futures[future]
                try:
                    record, files = future.result()
                except Exception as e:  # the task failed on every worker it was given to
                    record = new_record(case, FAILED, f"{type(e).__name__}: {e}", threads=threads)
                    store_remote_case(folder, record, {})
                else:
                    if record is None:  # stopped: no record, the case runs next time
                        continue
                    store_remote_case(folder, record, files)
                future.release()
                on_record(case, record)
        except BaseException:
            _stop_remote(client, list(futures), batch)
            raise
        finally:
            client.close(timeout=STOP_SECONDS)


def _stop_remote(client, futures, batch):
    """Cancels the cases not yet ended and has the workers kill the programs
    of those running; bounded in time, as the cluster may be gone."""
    def stop():
        try:
            client.run(stop_batch, batch, on_error="ignore")
            client.cancel(futures)
        except Exception:  # the scheduler is gone: so are its tasks
            pass
    thread = threading.Thread(target=stop, daemon=True)
    thread.start()
    thread.join(STOP_SECONDS)
