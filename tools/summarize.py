#!/usr/bin/python3
"""Compare the programs of a results folder in one table.

    summarize.py [--quiet] RESULTS [PROGRAM ...]

RESULTS holds one folder per program (as tools/solve_all.sh leaves it), each
with the run's transcript.txt and run_status.txt, and summary.json when the
program wrote one (--summary): its figures are then taken from that record,
otherwise from the transcript. The table (program, model,
method, iterations, elapsed and CPU seconds, mean log10 Euler error on the
simulated path, largest log10 Euler error on the grid, status) is printed and
written to RESULTS/summary.csv and RESULTS/summary.md.

Without PROGRAM arguments the table has the four programs of the suite, and any
other folder holding a transcript or a summary. A program without a folder, a
transcript (or summary) or an executable is marked missing; one that exited with
an error, was stopped, whose summary says it did not converge or whose
transcript ends before "End of the program" is marked failed. The exit
status is 1 when any row is not ok (each such row named on standard error
unless --quiet), 2 on a usage error.

Standard library only: runs on any Python 3.8 or later.
"""

import os
import sys

# The package: installed beside this command (PREFIX/lib/growth_solvers), or in the source tree (python/).
_HERE = os.path.dirname(os.path.realpath(__file__))
sys.path[:0] = [p for p in (os.path.join(_HERE, "..", "lib", "growth_solvers"), os.path.join(_HERE, "..", "python"))
                if os.path.isfile(os.path.join(p, "growth_solvers", "__init__.py"))][:1]

from growth_solvers.comparison_table import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main(sys.argv, __doc__))
