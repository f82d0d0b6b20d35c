"""run_study(): every case of a study in studies/<study>/<case>/, the finished
ones skipped, then the table of results and the figures."""

from dataclasses import dataclass, field
from pathlib import Path

from . import results_table
from .analyses import moment_columns
from .case_record import OK, finished_record
from .executors import DaskExecutor, LocalExecutor
from .progress import Progress
from .study_file import Study, read_study
from .study_lock import study_lock
from .study_threads import check_asked_threads, study_threads


@dataclass
class StudyResult:
    study: Study
    folder: Path
    records: dict  # case name -> record; cases not run are missing
    skipped: list = field(default_factory=list)  # cases finished before this run
    tables: list = field(default_factory=list)
    figures: list = field(default_factory=list)

    @property
    def rows(self):
        return [results_table.row(case, self.records.get(case.name)) for case in self.study.cases]

    @property
    def complete(self):
        """Every case ran and converged."""
        return all(self.records.get(c.name, {}).get("status") == OK for c in self.study.cases)


def _executor(executor):
    if executor is None or executor == "local":
        return LocalExecutor()
    if isinstance(executor, str):
        return DaskExecutor(executor)
    return executor


def write_outputs(result, figures=True):
    study, folder = result.study, result.folder
    rows = result.rows
    names = results_table.columns(list(study.varied), moment_columns(result.records.values()))
    csv_path, md_path = folder / "results.csv", folder / "results.md"
    results_table.write_csv(csv_path, names, rows)
    results_table.write_markdown(md_path, names, rows, f"Study {study.name}")
    result.tables = [csv_path, md_path]
    if figures:
        from .study_figures import draw_study_figures
        result.figures = draw_study_figures(folder / "figures", study.cases, result.records, study.varied)


def run_study(study, executor="local", *, root="studies", bin_dir=None, timeout=None, progress=True,
              figures=True):
    """Runs the cases of `study` (a study file or a Study) not yet finished.

    `executor`: "local" (cases side by side on this machine), a LocalExecutor
    (jobs, threads), a Dask scheduler's address ("tcp://host:8786") or a
    DaskExecutor. Case folders go to ROOT/<study>/<case>/. Every case runs on
    the same threads (study_threads); asking for others than the finished
    cases ran on raises MixedThreads, and a study folder another runner has
    StudyBusy (both StudyError). An interrupted run (KeyboardInterrupt)
    still writes the table, with the cases not run marked so, then raises
    again."""
    if not isinstance(study, Study):
        study = read_study(study)
    executor = _executor(executor)
    check_asked_threads(study, executor)
    folder = Path(root) / study.name
    with study_lock(folder):
        return _run_locked(study, executor, folder, bin_dir, timeout, progress, figures)


def _run_locked(study, executor, folder, bin_dir, timeout, progress, figures):
    result = StudyResult(study, folder, {})
    work = []
    for case in study.cases:
        record = finished_record(folder / case.name, case)
        if record is None:
            work.append((case, folder / case.name))
        else:
            result.records[case.name] = record
            result.skipped.append(case.name)
    threads = study_threads(study, folder, executor, list(result.records.values()))
    bar = Progress(len(study.cases), len(result.skipped), shown=progress,
                   running_label="queued or running" if isinstance(executor, DaskExecutor) else "running")

    def on_record(case, record):
        bar.finished(record)
        if record is not None:
            result.records[case.name] = record

    try:
        if work:
            executor.run(work, bin_dir, timeout if timeout is not None else study.timeout, bar, on_record, threads)
    finally:
        bar.close()
        write_outputs(result, figures)
    return result
