"""The suite's reader of the text result files (tools/result_files.py), loaded
from wherever the tools are, so that there is one reader for the tools and
the package."""

import importlib.util
import sys

from .locations import tools_dir

_MODULE = "growth_solvers._result_files"


def _load():
    if _MODULE in sys.modules:
        return sys.modules[_MODULE]
    path = tools_dir() / "result_files.py"
    found = importlib.util.spec_from_file_location(_MODULE, path)
    module = importlib.util.module_from_spec(found)
    sys.modules[_MODULE] = module
    found.loader.exec_module(module)
    return module


result_files = _load()
