"""The threads each case of a study runs on: one count for the whole study,
so that its times compare, unless the study file gives its own."""

from .study_file import StudyError


class MixedThreads(StudyError):
    """Threads asked for that would differ from those of the study's finished cases."""


def _first_pass_threads(records):
    """The threads of the earliest finished case that records them, or None."""
    counted = [r for r in records if isinstance(r.get("threads"), int) and not isinstance(r.get("threads"), bool)]
    if not counted:
        return None
    return min(counted, key=lambda r: str(r.get("finished", "")))["threads"]


def check_asked_threads(study, executor):
    """Refuses threads asked of the executor that the study file contradicts."""
    if study.threads is not None and executor.threads is not None and executor.threads != study.threads:
        raise MixedThreads(f"{study.path}: the study gives each case threads = {study.threads}; "
                           f"--threads {executor.threads} differs")


def study_threads(study, folder, executor, finished):
    """Threads per case: the study file's, else those its finished cases ran
    on (the first pass), else those asked of the executor, else its default
    for the whole study. `finished` are the records of the cases kept."""
    asked = executor.threads
    if study.threads is not None:
        return study.threads
    earlier = _first_pass_threads(finished)
    if earlier is not None:
        if asked is not None and asked != earlier:
            raise MixedThreads(f"{folder}: its finished cases ran on {earlier} thread(s) each, and --threads "
                               f"{asked} would mix thread counts in one study; leave --threads out to go on with "
                               f"{earlier}, or give the study file threads = N to run every case on N")
        return earlier
    if asked is not None:
        return asked
    return executor.default_threads(len(study.cases))
