"""The analyses of a solution from Python: the policies as functions of
capital, the moments, impulse responses and ergodic distribution of a run
(from its summary, solution.h5 or distribution.txt), their columns in a
study's table, and chain files named relative to where they were given."""

import csv
import math
import os

import numpy as np
import pytest

from growth_solvers import Solution, run_study, solve
from growth_solvers.analyses import moment_cells, moment_columns, moments_of, irf_of, distribution_of
from growth_solvers.keys import absolute_shock_file
from growth_solvers.programs import ProgramNotFound, capabilities, find_program
from growth_solvers.solution import h5py
from study_support import write_study

BIN = os.environ.get("GROWTH_SOLVERS_TEST_BIN", "")
SMALL = {"nk": 150, "nz": 5, "seed": 3}
LIMIT = 300


def _solution(g_l=None):
    grid = np.array([1.0, 2.0, 4.0])
    # Column j of g_k is 10 j + k on the grid: linear, so interpolation is exact.
    g_k = np.array([[10.0 * j + k for j in range(2)] for k in grid])
    return Solution(program="egm_nolabor", value=-g_k, g_k=g_k, g_c=2.0 * g_k, g_l=g_l, euler_errors=0 * g_k,
                    grid=grid, z=np.array([-0.1, 0.1]), transition=np.full((2, 2), 0.5))


def test_a_policy_is_a_function_of_capital_in_a_state():
    s = _solution()
    g_k = s.policy("g_k")
    assert g_k(1.5, 0) == 1.5 and g_k(3.0, 1) == 13.0
    # Beyond the grid, on its end segments, as the programs' paths go.
    assert g_k(0.5, 0) == 0.5 and g_k(5.0, 1) == 15.0
    # Vectorised over capital, over states, and both broadcast together.
    np.testing.assert_array_equal(g_k(np.array([1.0, 2.5, 4.0]), 1), [11.0, 12.5, 14.0])
    np.testing.assert_array_equal(g_k(2.5, np.array([0, 1])), [2.5, 12.5])
    np.testing.assert_array_equal(g_k(np.array([[1.0], [3.0]]), np.array([0, 1])), [[1.0, 11.0], [3.0, 13.0]])
    assert s.policy("g_c")(3.0, 0) == 6.0 and s.policy("value")(3.0, 0) == -3.0
    with pytest.raises(KeyError, match="no 'g_l'"):
        s.policy("g_l")
    with pytest.raises(KeyError, match="one of g_k, g_c, g_l, value"):
        s.policy("k_prime")
    with pytest.raises(IndexError, match="outside 0 .. 1"):
        g_k(2.0, 2)
    with pytest.raises(TypeError, match="column index"):
        g_k(2.0, 0.5)


def test_the_figures_of_a_summary_null_as_nan():
    summary = {"moments": {"periods": 10, "y": {"mean": 5.6, "std": 3.2, "relative_std": 1.0, "autocorrelation": 0.97,
                                                 "correlation_with_y": 1.0, "hp": {"std": None}}},
               "irf": {"periods": 2, "unit": "percent", "y": [2.3, None]},
               "distribution": {"mean_capital": 74.6, "leans_on_edge": False, "last_point_share": None}}
    m = moments_of(summary)
    assert m["periods"] == 10 and m["y"]["std"] == 3.2 and math.isnan(m["y"]["hp"]["std"])
    irf = irf_of(summary)
    assert irf["unit"] == "percent" and irf["y"][0] == 2.3 and math.isnan(irf["y"][1])
    d = distribution_of(summary, None)
    assert d["mean_capital"] == 74.6 and d["leans_on_edge"] is False and math.isnan(d["last_point_share"])
    assert d["mass"] is None
    assert moments_of({}) is None and irf_of(None) is None and distribution_of({}, None) is None


def test_moments_become_columns_of_a_study():
    records = [{"moments": {"y": {"mean": 5.6, "std": 3.2, "hp": {"std": 0.9}}}}, None, {"moments": None}]
    columns = moment_columns(records)
    assert columns[:3] == ["y_mean", "y_std", "y_relative_std"] and "y_hp_std" in columns and len(columns) == 9
    assert moment_columns([{}]) == []
    cells = moment_cells(records[0])
    assert cells["y_std"] == 3.2 and cells["y_hp_std"] == 0.9 and cells["y_autocorrelation"] is None


def test_a_chain_file_is_named_from_where_it_was_given(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    assert absolute_shock_file({"nk": 3}) == {"nk": 3}
    assert absolute_shock_file({"shock_file": "c.toml"})["shock_file"] == str(tmp_path / "c.toml")
    assert absolute_shock_file({"shock_file": "c.toml"}, tmp_path / "sub")["shock_file"] == str(tmp_path / "sub/c.toml")
    assert absolute_shock_file({"shock_file": ["a.toml", "/x/b.toml"]}, tmp_path)["shock_file"] == [
        str(tmp_path / "a.toml"), "/x/b.toml"]


def _program(name):
    if not BIN:
        pytest.skip("GROWTH_SOLVERS_TEST_BIN is not set")
    try:
        path = find_program(name, BIN)
    except ProgramNotFound:
        pytest.skip(f"{name} is not built")
    if not capabilities(path).configurable:
        pytest.skip(f"{name} takes no --config")
    return path


@pytest.mark.parametrize("output_format", ["text", "both"])
def test_a_runs_analyses_from_the_programs(tmp_path, monkeypatch, output_format):
    _program("egm_labor")
    if output_format == "both" and h5py is None:
        pytest.skip("h5py is not installed")
    s = solve("egm_labor", bin_dir=BIN, timeout=LIMIT, output_format=output_format, moments=True,
              moment_periods=5000, irf_periods=8, distribution=True, **SMALL)
    assert set(s.moments) >= {"y", "c", "i", "k", "l", "periods", "seed"}
    assert s.moments["periods"] == 5000 and s.moments["y"]["relative_std"] == 1.0
    assert s.irf["y"].shape == (8,) and s.irf["unit"] == "percent"
    d = s.distribution
    assert d["mass"].shape == (s.nk, s.nz) and abs(d["mass"].sum() - 1.0) < 1e-9
    np.testing.assert_allclose(d["mass"].sum(axis=1) @ s.grid, d["mean_capital"], rtol=1e-9)
    # The policy function on the grid is the table.
    np.testing.assert_array_equal(s.policy("g_k")(s.grid, 2), s.g_k[:, 2])
    # A chain file relative to the current folder: the run in its private folder reads it.
    (tmp_path / "chain.toml").write_text("states = [-0.02, 0.02]\ntransition = [[0.9, 0.1], [0.1, 0.9]]\n")
    monkeypatch.chdir(tmp_path)
    c = solve("egm_labor", bin_dir=BIN, timeout=LIMIT, shock_process="file", shock_file="chain.toml",
              nk=150, seed=3)
    assert c.nz == 2 and c.config["shock_file"] == str(tmp_path / "chain.toml")
    assert c.moments is None and c.distribution is None


def test_a_study_tabulates_the_moments(tmp_path):
    _program("egm_nolabor")
    text = ('programs = ["egm_nolabor"]\n[keys]\nnk = 150\nnz = 5\nmoments = true\nmoment_periods = 2000\n'
            'tau = [2.0, 1.0]\n')
    result = run_study(write_study(str(tmp_path), text), root=tmp_path / "studies", bin_dir=BIN, timeout=LIMIT,
                       progress=False, figures=False)
    with open(result.tables[0], newline="") as f:
        rows = list(csv.DictReader(f))
    assert len(rows) == 2 and all(row["status"] == "ok" for row in rows)
    assert float(rows[0]["y_std"]) > 0 and float(rows[1]["c_relative_std"]) > 0 and "l_std" not in rows[0]
    assert "y_hp_autocorrelation" in open(result.tables[1]).read()
