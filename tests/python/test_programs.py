"""solve() and a study on the suite's own programs, on small grids.

GROWTH_SOLVERS_TEST_BIN names the folder of the programs (CTest sets it to the
build's apps/). Skipped without it, and for a build whose programs take no
--config, --output-dir and --summary."""

import json
import os
import subprocess

import numpy as np
import pytest

from growth_solvers import PROGRAM_NAMES, ConfigurationRefused, NotConverged, run_study, solve
from growth_solvers.keys import KEY_REGISTRY, KEY_TABLE
from growth_solvers.programs import ProgramNotFound, capabilities, find_program
from growth_solvers.solution import h5py
from growth_solvers import result_files
from study_support import write_study

BIN = os.environ.get("GROWTH_SOLVERS_TEST_BIN", "")
# Small enough for a sanitizer build, large enough for every method to converge.
SMALL = {"nk": 200, "nz": 7, "seed": 5}
# A program that loops forever fails its test instead of holding the test command.
LIMIT = 300
ROUNDING = {"F20.10": 0.5e-10, "F14.7": 0.5e-7}


def _programs():
    found = {}
    for name in PROGRAM_NAMES:
        try:
            path = find_program(name, BIN)
        except ProgramNotFound:
            continue
        if capabilities(path).configurable:
            found[name] = path
    return found


PROGRAMS = _programs() if BIN else {}
pytestmark = pytest.mark.skipif(
    not PROGRAMS, reason="no program that takes --config, --output-dir and --summary in GROWTH_SOLVERS_TEST_BIN"
    f" ({BIN or 'not set'})")


def text_table(folder, name, rows):
    return np.array(result_files.read_table(os.path.join(folder, name + ".txt"), rows).rows)


@pytest.mark.parametrize("program", PROGRAM_NAMES)
def test_solve_gives_the_tables_of_the_files(tmp_path, program):
    if program not in PROGRAMS:
        pytest.skip(f"{program} is not built")
    both = h5py is not None and capabilities(PROGRAMS[program]).hdf5
    folder = tmp_path / program
    s = solve(program, bin_dir=BIN, folder=folder, output_format="both" if both else "text",
              timeout=LIMIT, **SMALL)
    labor = program in ("vfi_labor", "egm_labor")
    assert (s.nk, s.nz) == (SMALL["nk"], SMALL["nz"]) and (s.g_l is not None) == labor
    assert s.config["nk"] == SMALL["nk"] and s.config["seed"] == SMALL["seed"]
    assert s.figures["converged"] is True and s.figures["exit_status"] == 0
    assert -12 < s.figures["max_euler_error"] < -1
    np.testing.assert_allclose(s.grid, result_files.read_grid(str(folder / "grid_k.txt")), rtol=0,
                               atol=ROUNDING["F20.10"])
    assert np.all(np.diff(s.grid) > 0)
    np.testing.assert_allclose(s.transition.sum(axis=1), 1.0, atol=1e-9)
    np.testing.assert_allclose(s.z, result_files.read_shock_states(str(folder / "Tauchen.txt")), atol=1e-12)
    for name in ("value", "g_k", "g_c", "g_l", "euler_errors"):
        if name == "g_l" and not labor:
            continue
        table = getattr(s, name)
        assert table.shape == (s.nk, s.nz), name
        files = text_table(str(folder), name, s.nk)
        if both:
            # The file's fields are the doubles rounded: F14.7 at worst.
            np.testing.assert_allclose(table, files, rtol=0, atol=ROUNDING["F14.7"] * (1 + 1e-9), err_msg=name)
        else:
            np.testing.assert_array_equal(table, files, err_msg=name)
    # The largest Euler error of the figures is the table's own.
    largest = np.log10(np.max(np.abs(s.euler_errors)))
    assert abs(largest - s.figures["max_euler_error"]) < 0.05


# The quickest program for the tests that need one.
QUICK = next((p for p in ("egm_nolabor", *PROGRAMS) if p in PROGRAMS), None)


@pytest.mark.parametrize("keys, error, status, words", [
    ({"beta": 1.5}, ConfigurationRefused, 2, "beta=1.5: key 'beta' out of range: 0 < beta < 1"),
    ({"nk": np.float64(200.5)}, ConfigurationRefused, 2, "nk=200.5: key 'nk' must be an integer"),
    ({"max_iterations": 2}, NotConverged, 3, "2"),
])
def test_a_run_without_a_solution_raises_with_the_programs_message(tmp_path, keys, error, status, words):
    folder = tmp_path / "run"
    with pytest.raises(error) as raised:
        solve(QUICK, bin_dir=BIN, folder=folder, timeout=LIMIT, **{**SMALL, **keys})
    assert raised.value.exit_status == status and words in raised.value.message
    # The key as the caller gave it, not solve()'s own file.
    assert "config.toml" not in raised.value.message
    assert not (folder / "value.txt").exists()


def test_a_recorded_configuration_runs_again(tmp_path):
    small = {"nk": 100, "nz": 3, "seed": 5}
    s = solve(QUICK, bin_dir=BIN, folder=tmp_path / "first", timeout=LIMIT, **small)
    assert s.config["max_iterations"] is None
    with open(tmp_path / "first" / "summary.json") as f:
        assert json.load(f)["configuration"]["max_iterations"] in (None, "none")
    for again in (solve(QUICK, s.config, bin_dir=BIN, timeout=LIMIT),
                  solve(QUICK, bin_dir=BIN, timeout=LIMIT, **s.config)):
        assert again.config == s.config and again.figures["mean_euler_error"] == s.figures["mean_euler_error"]
        np.testing.assert_array_equal(again.value, s.value)
    # A case record's configuration, given back, runs the case again.
    result = run_study(write_study(str(tmp_path), f'programs = ["{QUICK}"]\n[keys]\nnk = 100\nnz = 3\n'),
                       root=tmp_path / "studies", bin_dir=BIN, timeout=LIMIT, progress=False, figures=False)
    (record,) = result.records.values()
    again = solve(QUICK, record["configuration"], bin_dir=BIN, timeout=LIMIT)
    case_folder = result.folder / record["case"]
    np.testing.assert_array_equal(again.g_k, text_table(str(case_folder), "g_k", 100))


def test_the_seed_drawn_is_recorded_and_runs_again():
    s = solve(QUICK, bin_dir=BIN, timeout=LIMIT, nk=100, nz=3)
    if s.config["seed"] is None:
        pytest.skip(f"{QUICK} does not record the seed it drew")
    assert isinstance(s.config["seed"], int)
    again = solve(QUICK, s.config, bin_dir=BIN, timeout=LIMIT)
    assert again.figures["mean_euler_error"] == s.figures["mean_euler_error"]


@pytest.mark.parametrize("program", PROGRAM_NAMES)
def test_the_package_lists_the_keys_of_the_programs(program):
    """The package's copy of the key registry is the programs' own: after a change
    of a key, `PROGRAM --print-keys > python/growth_solvers/config_keys.json`."""
    if program not in PROGRAMS:
        pytest.skip(f"{program} is not built")
    printed = subprocess.run([str(PROGRAMS[program]), "--print-keys"], capture_output=True, text=True, timeout=60,
                             check=True).stdout
    assert json.loads(printed) == list(KEY_REGISTRY)
    assert [name for name, *_ in KEY_TABLE] == [k["name"] for k in json.loads(printed)]


def test_a_small_study_of_the_programs(tmp_path):
    text = (f"programs = {list(PROGRAMS)!r}\n".replace("'", '"') +
            "[keys]\nnk = [200, 300]\nnz = 5\n")
    result = run_study(write_study(str(tmp_path), text), root=tmp_path / "studies", bin_dir=BIN, timeout=LIMIT,
                       progress=False)
    rows = result.rows
    assert len(rows) == 2 * len(PROGRAMS)
    for row in rows:
        assert row["status"] in ("ok", "not converged"), row
        if row["status"] == "ok":
            assert row["max_log10_euler"] < -1 and row["peak_memory_mb"] > 0, row
            assert row["iterations"], f"{row['case']}: its summary.json lists no solver loop with its iterations"
        else:
            assert row["reason"]
    assert len(result.figures) == 2
