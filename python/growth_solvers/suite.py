"""The four programs of the suite: which model each solves, by which method,
and what its iteration count counts.

Standard library only, so that the comparison table works on a bare Python.
"""

import re
from dataclasses import dataclass


@dataclass(frozen=True)
class Program:
    name: str
    model: str  # "nolabor" or "labor"
    model_text: str
    method: str  # "vfi" or "egm"
    method_text: str
    iteration_unit: str
    # value.txt holds (1 - beta) * V (the scaled Bellman form) rather than V.
    value_scaled: bool


PROGRAMS = (
    Program("vfi_nolabor", "nolabor", "labor fixed", "vfi",
            "value-function iteration", "sweeps", True),
    Program("egm_nolabor", "nolabor", "labor fixed", "egm",
            "endogenous grid", "iterations", False),
    Program("vfi_labor", "labor", "labor chosen", "vfi",
            "value-function iteration", "sweeps", True),
    Program("egm_labor", "labor", "labor chosen", "egm",
            "endogenous grid + Bellman steps", "stage passes", True),
)

PROGRAM_NAMES = tuple(p.name for p in PROGRAMS)

_BY_NAME = {p.name: p for p in PROGRAMS}

# Results of the small-grid test builds of earlier versions sit in folders
# named with the grid size as a suffix: egm_nolabor_nk200.
_SUFFIX = re.compile(r"_nk\d+$")


def find_program(name):
    """The Program a folder or executable name stands for, or None."""
    return _BY_NAME.get(_SUFFIX.sub("", name))
