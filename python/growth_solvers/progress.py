"""The study's progress bar (tqdm): cases done, running, and not ok (failed,
refused or not converged)."""

import threading

from .case_record import OK

try:
    import tqdm
except ImportError:  # the study runs without a bar
    tqdm = None


class Progress:
    def __init__(self, total, already_done, shown=True, running_label="running"):
        self._lock = threading.Lock()
        self.running = 0
        self.failed = 0
        self._label = running_label
        self._bar = None
        if shown and tqdm is not None:
            # No monitor thread: the bar is updated as cases start and end.
            tqdm.tqdm.monitor_interval = 0
            self._bar = tqdm.tqdm(total=total, initial=already_done, unit="case", dynamic_ncols=True)
            self._show()

    def _show(self):
        if self._bar is not None:
            self._bar.set_postfix_str(f"{self._label} {self.running}, not ok {self.failed}")

    def describe(self, text):
        if self._bar is not None:
            self._bar.set_description_str(text)

    def started(self, count=1):
        with self._lock:
            self.running += count
            self._show()

    def finished(self, record):
        with self._lock:
            self.running -= 1
            if record is None or record["status"] != OK:
                self.failed += 1
            if self._bar is not None:
                self._bar.update(1)
            self._show()

    def close(self):
        if self._bar is not None:
            self._bar.close()
