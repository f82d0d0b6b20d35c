#!/usr/bin/env python3
"""The table of tools/bench_calibrations.sh: the cost per iteration of each
calibration against the default's, from the runs the script recorded (how it
is measured: growth_solvers/bench/calibration_costs.py).

Usage: tools/calibration_costs.py RUNS.tsv   (prints the table; exit status 1
when a measurement is missing or a run failed, 0 otherwise)
"""

import os
import sys

# The package: installed beside this command (PREFIX/lib/growth_solvers), or in the source tree (python/).
_HERE = os.path.dirname(os.path.realpath(__file__))
sys.path[:0] = [p for p in (os.path.join(_HERE, "..", "lib", "growth_solvers"), os.path.join(_HERE, "..", "python"))
                if os.path.isfile(os.path.join(p, "growth_solvers", "__init__.py"))][:1]

from growth_solvers.bench.calibration_costs import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main(sys.argv))
