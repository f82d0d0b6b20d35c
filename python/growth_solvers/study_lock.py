"""One runner per study folder: the runner holds a lock on ROOT/<study>/.lock
while it runs, and a second runner of the same folder is refused. The lock is
the kernel's (flock): it ends with its process, however that ends."""

import contextlib
import fcntl
import os
import socket
import time
import warnings

from .study_file import StudyError

LOCK_FILE = ".lock"


class StudyBusy(StudyError):
    """Another runner has the study's folder."""


@contextlib.contextmanager
def study_lock(folder):
    folder.mkdir(parents=True, exist_ok=True)
    with open(folder / LOCK_FILE, "a+", encoding="utf-8") as f:
        try:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            f.seek(0)
            holder = f.read().strip() or "another process"
            raise StudyBusy(f"{folder}: another growth-study runs this study ({holder}); wait for it to end, "
                            "or stop it") from None
        except OSError as e:  # a file system without locks
            warnings.warn(f"{folder}: the study's folder cannot be locked ({e.strerror}); "
                          "run one runner at a time here")
        f.seek(0)
        f.truncate()
        f.write(f"pid {os.getpid()} on {socket.gethostname()} since "
                f"{time.strftime('%Y-%m-%dT%H:%M:%SZ', time.gmtime())}\n")
        f.flush()
        yield
