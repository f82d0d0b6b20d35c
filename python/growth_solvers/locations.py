"""Where the package finds the programs.

The package lives either in the source tree (python/growth_solvers, beside
the build folders) or installed under a prefix
(PREFIX/lib/growth_solvers/growth_solvers, beside PREFIX/bin, which holds the
programs and the command lines).
"""

import os
from pathlib import Path

PACKAGE_DIR = Path(__file__).resolve().parent

# Folders of the build presets that hold the programs, preferred first.
_SOURCE_BUILDS = ("parallel", "release")

# Set to a folder of programs, it is searched before every other place.
BIN_VARIABLE = "GROWTH_SOLVERS_BIN"


def installed_prefix():
    """PREFIX when the package is installed under PREFIX/lib/growth_solvers, else None."""
    parent = PACKAGE_DIR.parent
    if parent.name == "growth_solvers" and parent.parent.name == "lib":
        return parent.parent.parent
    return None


def source_root():
    """The source tree holding the package, else None."""
    root = PACKAGE_DIR.parent.parent
    if (root / "CMakePresets.json").is_file() and (root / "apps").is_dir():
        return root
    return None


def program_dirs():
    """Folders searched for a program named without a path, in order."""
    dirs = []
    if os.environ.get(BIN_VARIABLE):
        dirs.append(Path(os.environ[BIN_VARIABLE]))
    prefix = installed_prefix()
    if prefix is not None:
        dirs.append(prefix / "bin")
    root = source_root()
    if root is not None:
        dirs.extend(root / "build" / preset / "apps" for preset in _SOURCE_BUILDS)
    return dirs
