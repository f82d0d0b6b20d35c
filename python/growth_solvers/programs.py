"""Finding a program and what its build accepts."""

import functools
import os
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path

from .locations import program_dirs


class ProgramNotFound(FileNotFoundError):
    pass


def find_program(program, bin_dir=None):
    """The executable of `program`: a path as given, or a name looked up in
    `bin_dir`, else in GROWTH_SOLVERS_BIN, the installation, the source tree's
    builds and PATH."""
    if os.sep in str(program):
        path = Path(program)
        if path.is_file() and os.access(path, os.X_OK):
            return path.resolve()
        raise ProgramNotFound(f"{program}: not an executable file")
    dirs = [Path(bin_dir)] if bin_dir else program_dirs()
    for folder in dirs:
        path = folder / program
        if path.is_file() and os.access(path, os.X_OK):
            return path.resolve()
    if not bin_dir:
        found = shutil.which(program)
        if found:
            return Path(found).resolve()
    where = str(bin_dir) if bin_dir else ", ".join(str(d) for d in dirs) + " or PATH"
    raise ProgramNotFound(f"{program}: no such program in {where}")


@dataclass(frozen=True)
class Capabilities:
    """Which options the build lists in its --help."""
    configurable: bool  # --config, --output-dir and --summary
    threads: bool  # --threads (the OpenMP build)
    hdf5: bool  # output_format "hdf5"


@functools.lru_cache(maxsize=None)
def capabilities(path):
    try:
        run = subprocess.run([str(path), "--help"], capture_output=True, text=True, errors="replace",
                             timeout=60, stdin=subprocess.DEVNULL)
        text = run.stdout + run.stderr
    except (OSError, subprocess.TimeoutExpired):
        text = ""
    configurable = all(option in text for option in ("--config", "--output-dir", "--summary"))
    return Capabilities(configurable, "--threads" in text, "hdf5" in text)
