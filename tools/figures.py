#!/usr/bin/python3
"""Draw the figures of solved runs.

    figures.py PATH [PATH ...]

PATH is a results folder holding one folder per program (as tools/solve_all.sh
leaves it) or a single program's folder (one holding grid_k.txt). For every
program folder it writes into <folder>/figures/:

    value.png         the value function against capital for the lowest,
                      middle and highest shock
    policies.png      next capital minus current capital, consumption and,
                      in the labor model, labor, for the same three shocks
    euler_errors.png  log10 |Euler error| over the (capital, shock) grid, and
                      against capital for the three shocks

When a results folder holds both methods of a model, it also writes
<results>/figures/compare_<model>.png (the two methods' value and policies
overlaid, and their difference) and compare_<model>_euler.png (their Euler
errors on one colour scale). The value is compared as (1 - beta) V, the form
three of the programs write: egm_nolabor's V is scaled with the beta of its
own run, read with the program's name and its mean Euler error from the
run's record (summary.json, else solution.h5) in its folder; a folder without
a record leaves the value out of the comparison, with a warning.

The grid comes from grid_k.txt (nk = its number of records) and nz from the
number of values of each table. Needs numpy and matplotlib (Debian:
python3-numpy, python3-matplotlib). Exit status 1 if a folder could not be
drawn, 2 on a usage error.
"""

import os
import sys

# The package: installed beside this command (PREFIX/lib/growth_solvers), or in the source tree (python/).
_HERE = os.path.dirname(os.path.realpath(__file__))
sys.path[:0] = [p for p in (os.path.join(_HERE, "..", "lib", "growth_solvers"), os.path.join(_HERE, "..", "python"))
                if os.path.isfile(os.path.join(p, "growth_solvers", "__init__.py"))][:1]

from growth_solvers.result_figures import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main(sys.argv, __doc__))
