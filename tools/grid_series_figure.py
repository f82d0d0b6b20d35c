#!/usr/bin/python3
"""Draw a grid series (tools/bench_grid_series.sh) against the grid size.

    grid_series_figure.py [--before CSV] CSV PNG

CSV is the series' grid_series.csv. Three panels on log-log axes: the solve
seconds per point-iteration, the wall seconds of the whole run and the peak
resident memory, each against nk, one line per program (colour) and thread
count (line style); runs that did not complete are left out. With --before, a
series of an earlier tree is drawn too, in pale thin lines, for comparison.
Needs matplotlib (Debian: python3-matplotlib). Exit status 1 if the table
cannot be read or holds no completed run, 2 on a usage error.
"""

import os
import sys

# The package: installed beside this command (PREFIX/lib/growth_solvers), or in the source tree (python/).
_HERE = os.path.dirname(os.path.realpath(__file__))
sys.path[:0] = [p for p in (os.path.join(_HERE, "..", "lib", "growth_solvers"), os.path.join(_HERE, "..", "python"))
                if os.path.isfile(os.path.join(p, "growth_solvers", "__init__.py"))][:1]

from growth_solvers.bench.grid_series_figure import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:], __doc__))
