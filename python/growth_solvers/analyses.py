"""What a run computes from its solution besides the tables (keys moments,
irf_periods and distribution): the business-cycle moments of a simulated
path, the impulse responses to a productivity shock and the ergodic
distribution, as the run's summary and solution.h5 record them; and the
policies as functions of capital."""

import math
from pathlib import Path

import numpy as np

POLICY_TABLES = ("g_k", "g_c", "g_l", "value")
# The statistics of the logs, and under "hp" of their Hodrick-Prescott cycles.
SERIES_STATISTICS = ("std", "relative_std", "autocorrelation", "correlation_with_y")
VARIABLES = ("y", "c", "i", "k", "l")
DISTRIBUTION_FILE = "distribution.txt"


class PolicyFunction:
    """A table of the solution as a function of capital: linear between grid
    points and, beyond the grid, on its first and last segments, as the
    programs interpolate their policies along their simulated paths.

    f(k, state): capital `k` (a number or an array) in shock state `state`
    (0-based, the column of the table: a number or an array broadcast with
    `k`). Returns a float for numbers, an array otherwise."""

    def __init__(self, name, grid, table):
        self.name = name
        self.grid = np.asarray(grid, dtype=float)
        self.table = np.asarray(table, dtype=float)

    def __call__(self, k, state):
        k_array = np.asarray(k, dtype=float)
        states = np.asarray(state)
        if not np.issubdtype(states.dtype, np.integer):
            raise TypeError(f"{self.name}: the shock state is a column index (an integer), not {state!r}")
        nz = self.table.shape[1]
        if np.any((states < 0) | (states >= nz)):
            raise IndexError(f"{self.name}: shock state {state!r} outside 0 .. {nz - 1}")
        x = self.grid
        segment = np.clip(np.searchsorted(x, k_array, side="right") - 1, 0, len(x) - 2)
        low, high = self.table[segment, states], self.table[segment + 1, states]
        value = low + (k_array - x[segment]) * ((high - low) / (x[segment + 1] - x[segment]))
        return float(value) if np.ndim(value) == 0 else value

    def __repr__(self):
        return f"PolicyFunction({self.name!r}, {len(self.grid)} capital points, {self.table.shape[1]} states)"


def policy_function(solution, name):
    if name not in POLICY_TABLES:
        raise KeyError(f"no policy '{name}': one of {', '.join(POLICY_TABLES)}")
    table = getattr(solution, name)
    if table is None:
        raise KeyError(f"{solution.program} has no '{name}' (the model without labor has no g_l)")
    return PolicyFunction(name, solution.grid, table)


def _number(value):
    """A summary's number, None (JSON null: not a number) as NaN."""
    return math.nan if value is None else value


def moments_of(summary):
    """{variable: {"mean", "std", "relative_std", "autocorrelation",
    "correlation_with_y", "hp": {...}}} plus "periods", "burn_in", "hp_lambda"
    and "seed"; None when the run computed no moments."""
    record = (summary or {}).get("moments")
    if not isinstance(record, dict):
        return None
    moments = {}
    for key, value in record.items():
        if isinstance(value, dict):
            moments[key] = {name: ({s: _number(v) for s, v in item.items()} if isinstance(item, dict)
                                   else _number(item)) for name, item in value.items()}
        else:
            moments[key] = value
    return moments


def irf_of(summary):
    """{"periods", "unit", "shock_state", ..., and each variable's responses as
    an array, period 0 the impact}; None when the run computed none."""
    record = (summary or {}).get("irf")
    if not isinstance(record, dict):
        return None
    return {key: (np.array([_number(v) for v in value], dtype=float) if isinstance(value, list) else value)
            for key, value in record.items()}


def _hdf5_mass(path):
    try:
        import h5py
    except ImportError:
        return None
    with h5py.File(path, "r") as f:
        return np.array(f["distribution"][...], dtype=float) if "distribution" in f else None


def _text_mass(path, nk, nz):
    """The masses of distribution.txt: after its lines of text, one row per
    capital point of 20-column fields: capital, its share, then one per state."""
    rows = []
    for line in Path(path).read_text(encoding="ascii").splitlines():
        if len(line) < 20 * (nz + 2):
            continue
        try:
            fields = [float(line[20 * f:20 * (f + 1)]) for f in range(nz + 2)]
        except ValueError:
            continue
        rows.append(fields[2:])
    mass = np.array(rows, dtype=float)
    return mass if mass.shape == (nk, nz) else None


def read_distribution_mass(folder, nk, nz):
    """The ergodic distribution's (nk, nz) masses from solution.h5 or
    distribution.txt in `folder`, or None when neither holds them."""
    folder = Path(folder)
    hdf5 = folder / "solution.h5"
    mass = _hdf5_mass(hdf5) if hdf5.is_file() else None
    if mass is None and (folder / DISTRIBUTION_FILE).is_file():
        mass = _text_mass(folder / DISTRIBUTION_FILE, nk, nz)
    return mass


def distribution_of(summary, mass):
    """The ergodic distribution's figures ("mean_capital", "capital_p01",
    "capital_p99", "first_point_share", "last_point_share", "leans_on_edge",
    "iterations", "residual") and "mass", its (nk, nz) masses (None when the
    run wrote neither solution.h5 nor distribution.txt); None when the run
    computed no distribution."""
    record = (summary or {}).get("distribution")
    if not isinstance(record, dict):
        return None
    figures = {key: _number(value) if key != "leans_on_edge" else value for key, value in record.items()}
    figures["mass"] = mass
    return figures


def moment_columns(records):
    """The results.csv columns of the moments the records hold, in a fixed
    order: y_mean, y_std, ..., y_hp_correlation_with_y, c_mean, ..."""
    present = set()
    for record in records:
        present.update((record or {}).get("moments") or {})
    columns = []
    for v in VARIABLES:
        if v in present:
            columns += [f"{v}_mean", *(f"{v}_{s}" for s in SERIES_STATISTICS),
                        *(f"{v}_hp_{s}" for s in SERIES_STATISTICS)]
    return columns


def moment_cells(record):
    """A case record's moments as the cells of those columns."""
    cells = {}
    for v, figures in ((record or {}).get("moments") or {}).items():
        if not isinstance(figures, dict):
            continue
        cells[f"{v}_mean"] = figures.get("mean")
        for s in SERIES_STATISTICS:
            cells[f"{v}_{s}"] = figures.get(s)
            cells[f"{v}_hp_{s}"] = (figures.get("hp") or {}).get(s)
    return cells


def record_moments(summary):
    """The variables' moments a case record keeps from its summary."""
    record = (summary or {}).get("moments")
    if not isinstance(record, dict):
        return None
    return {v: figures for v, figures in record.items() if v in VARIABLES and isinstance(figures, dict)}
