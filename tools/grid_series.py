#!/usr/bin/env python3
"""The bookkeeping of a grid series (tools/bench_grid_series.sh): whether the
next run may start under the memory limit, and the table of the runs.

    grid_series.py decide RAW PROGRAM NK BUILD THREADS LIMIT_MB
        prints "run", or "skip <reason>" for a run that would exceed the memory
        limit or the time already allowed;
    grid_series.py report RAW OUT_DIR
        writes OUT_DIR/grid_series.md (the table), grid_series.csv and
        grid_series.json, prints the table, and exits 1 when a run failed or
        timed out or the files of one grid size differ between builds and
        thread counts, 0 otherwise;
    grid_series.py compare BEFORE_CSV AFTER_CSV
        prints, for every program, size and thread count both series ran, the
        cost per point-iteration, solve seconds and peak memory before and
        after, and whether the result files are the same (exit status 1 when
        they are not).

RAW is the tab-separated record the script writes, one line per run (columns
RAW_FIELDS); each run's folder OUT_DIR/runs/<run> holds its summary.json, from
which come the solve seconds and the loop iterations. Standard library only.
"""

import os
import sys

# The package: installed beside this command (PREFIX/lib/growth_solvers), or in the source tree (python/).
_HERE = os.path.dirname(os.path.realpath(__file__))
sys.path[:0] = [p for p in (os.path.join(_HERE, "..", "lib", "growth_solvers"), os.path.join(_HERE, "..", "python"))
                if os.path.isfile(os.path.join(p, "growth_solvers", "__init__.py"))][:1]

from growth_solvers.bench.grid_series import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:], __doc__))
