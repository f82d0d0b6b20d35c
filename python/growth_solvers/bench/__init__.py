"""The bookkeeping of the benchmark scripts (tools/bench_*.sh): their tables
and figures, behind the command lines tools/grid_series.py,
tools/grid_series_figure.py and tools/calibration_costs.py."""
