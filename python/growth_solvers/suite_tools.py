"""The suite's own readers of its files, from wherever the tools are
(tools/result_files.py for the text result files, tools/run_record.py for a
run's record), so that the tools and the package read them alike."""

import importlib.util
import sys

from .locations import tools_dir


def load_tool(name):
    """The module tools/<name>.py, loaded once."""
    module_name = f"growth_solvers._{name}"
    if module_name in sys.modules:
        return sys.modules[module_name]
    found = importlib.util.spec_from_file_location(module_name, tools_dir() / f"{name}.py")
    module = importlib.util.module_from_spec(found)
    sys.modules[module_name] = module
    found.loader.exec_module(module)
    return module


result_files = load_tool("result_files")
run_record = load_tool("run_record")
