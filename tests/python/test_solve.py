"""solve() on fake programs: the tables, the grid, the chain and the figures as
the files hold them, and the errors a run without a solution raises."""

import os
import tempfile

import numpy as np
import pytest

import growth_solvers
from growth_solvers import ConfigKeyError, ConfigurationRefused, NotConverged, ProgramNotFound, SolveError, solve
from growth_solvers import result_files
from synthetic_results import solution_tables

# Half a unit in the last decimal of each field the tables are written with.
ROUNDING = {"F20.10": 0.5e-10, "F14.7": 0.5e-7}


def text_table(folder, name, rows):
    return np.array(result_files.read_table(os.path.join(folder, name + ".txt"), rows).rows)


@pytest.mark.parametrize("program", growth_solvers.PROGRAM_NAMES)
@pytest.mark.parametrize("output_format", ["text", "both"])
def test_tables_are_the_files(fake_bin, tmp_path, program, output_format):
    nk, nz = 23, 5
    folder = tmp_path / "run"
    s = solve(program, bin_dir=fake_bin, folder=folder, nk=nk, nz=nz, output_format=output_format)
    labor = program.endswith("_labor") and program != "egm_nolabor"
    assert s.source.endswith("solution.h5") == (output_format == "both")
    assert (s.nk, s.nz) == (nk, nz)
    assert s.grid.shape == (nk,) and s.z.shape == (nz,) and s.transition.shape == (nz, nz)
    assert (s.g_l is not None) == labor
    grid = np.array(result_files.read_grid(str(folder / "grid_k.txt")))
    np.testing.assert_allclose(s.grid, grid, rtol=0, atol=ROUNDING["F20.10"])
    _, z, exact = solution_tables(program, nk, nz)
    for name in ("value", "g_k", "g_c", "g_l", "euler_errors"):
        if name == "g_l" and not labor:
            continue
        table = getattr(s, name)
        assert table.shape == (nk, nz), name
        files = text_table(str(folder), name, nk)
        if output_format == "text":
            np.testing.assert_array_equal(table, files, err_msg=name)
        else:
            # The HDF5 file holds the doubles; the text file rounds them to its field.
            np.testing.assert_array_equal(table, np.array(exact[name]), err_msg=name)
            np.testing.assert_allclose(table, files, rtol=0, atol=ROUNDING["F14.7"], err_msg=name)
    np.testing.assert_allclose(s.z, z, rtol=1e-14)
    np.testing.assert_allclose(s.transition.sum(axis=1), 1.0, atol=1e-9)
    assert s.config["nk"] == nk and s.config["output_format"] == output_format
    assert s.figures["converged"] is True and s.figures["max_euler_error"] < 0


def test_keys_override_a_configuration_file_or_dict(fake_bin, tmp_path):
    config = tmp_path / "model.toml"
    config.write_text("nk = 30\nnz = 3\nbeta = 0.95\n")
    s = solve("egm_nolabor", str(config), bin_dir=fake_bin, nk=40)
    assert (s.nk, s.nz) == (40, 3) and s.config["beta"] == 0.95
    s = solve("egm_nolabor", {"nk": 30, "nz": 3}, bin_dir=fake_bin, nz=4)
    assert (s.nk, s.nz) == (30, 4)


def test_a_private_folder_is_removed(fake_bin, tmp_path, monkeypatch):
    scratch = tmp_path / "scratch"
    scratch.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(scratch))
    solve("vfi_nolabor", bin_dir=fake_bin, nk=12, nz=3)
    with pytest.raises(NotConverged):
        solve("vfi_nolabor", bin_dir=fake_bin, nk=12, nz=3, max_iterations=2)
    assert list(scratch.iterdir()) == []


@pytest.mark.parametrize("keys, error, status, words", [
    ({"nk": 5}, ConfigurationRefused, 2, "nk = 5: must be at least 10"),
    ({"max_iterations": 2}, NotConverged, 3, "value iteration stopped after 2 iterations"),
    ({"seed": -1}, SolveError, 1, "cannot allocate the tables: out of memory"),
])
def test_a_run_without_a_solution_raises_the_programs_message(fake_bin, tmp_path, keys, error, status, words):
    folder = tmp_path / "run"
    with pytest.raises(error) as raised:
        solve("vfi_labor", bin_dir=fake_bin, folder=folder, nz=3, **keys)
    assert type(raised.value) is error
    assert raised.value.exit_status == status and raised.value.program == "vfi_labor"
    assert words in raised.value.message and words in str(raised.value)
    assert not (folder / "value.txt").exists()


def test_refused_before_any_run(fake_bin, tmp_path, fake_log):
    with pytest.raises(ConfigKeyError, match="'bta' .*'beta'"):
        solve("vfi_labor", bin_dir=fake_bin, bta=0.9)
    with pytest.raises(ProgramNotFound, match="no such program"):
        solve("egm_nolabour", bin_dir=fake_bin)
    old = tmp_path / "old" / "egm_labor"
    old.parent.mkdir()
    old.write_text("#!/bin/sh\necho 'usage: egm_labor [--help] [--version]'\n")
    old.chmod(0o755)
    with pytest.raises(SolveError, match="without run-time configuration"):
        solve(str(old))
    assert fake_log() == []


def test_a_run_past_its_time_limit_is_stopped(fake_bin, monkeypatch):
    monkeypatch.setenv("FAKE_SECONDS", "60")
    with pytest.raises(SolveError, match="time limit"):
        solve("egm_labor", bin_dir=fake_bin, nk=12, nz=3, timeout=0.5)


def test_an_hdf5_file_without_h5py_is_named(fake_bin, tmp_path, monkeypatch):
    import growth_solvers.solution as solution
    monkeypatch.setattr(solution, "h5py", None)
    with pytest.raises(result_files.ResultFileError, match="needs h5py"):
        solve("egm_labor", bin_dir=fake_bin, folder=tmp_path / "run", nk=12, nz=3, output_format="hdf5")
    s = solve("egm_labor", bin_dir=fake_bin, folder=tmp_path / "run", nk=12, nz=3, output_format="both")
    assert s.source == str(tmp_path / "run")


def test_a_recorded_configuration_runs_again(fake_bin, tmp_path):
    s = solve("egm_labor", bin_dir=fake_bin, folder=tmp_path / "first", nk=12, nz=3)
    # No cap is no value; the seed is the one drawn.
    assert s.config["max_iterations"] is None and isinstance(s.config["seed"], int)
    for again in (solve("egm_labor", s.config, bin_dir=fake_bin, folder=tmp_path / "dict"),
                  solve("egm_labor", bin_dir=fake_bin, folder=tmp_path / "keywords", **s.config)):
        assert again.config == s.config
        np.testing.assert_array_equal(again.value, s.value)
    assert "max_iterations" not in (tmp_path / "keywords" / "config.toml").read_text()
    # A record of an earlier version, with words where a key had no value.
    old = dict(s.config, max_iterations="none", seed="time of day")
    assert solve("egm_labor", old, bin_dir=fake_bin).config["max_iterations"] is None


def test_a_solution_file_alone_gives_its_configuration(fake_bin, tmp_path):
    from growth_solvers.solution import read_solution
    s = solve("egm_nolabor", bin_dir=fake_bin, folder=tmp_path, nk=12, nz=3, output_format="hdf5")
    (tmp_path / "summary.json").unlink()
    alone = read_solution(tmp_path, "egm_nolabor")
    assert alone.config == {k: v for k, v in s.config.items() if v is not None}
    assert solve("egm_nolabor", alone.config, bin_dir=fake_bin).config == s.config


def test_numpy_numbers_are_numbers(fake_bin):
    s = solve("vfi_labor", {"nz": np.int32(3)}, bin_dir=fake_bin, nk=np.int64(14), beta=np.float32(0.95),
              tolerance=np.array(1e-7), precision=np.str_("double"))
    assert (s.nk, s.nz) == (14, 3)
    assert type(s.config["nk"]) is int and s.config["beta"] == float(np.float32(0.95))
    assert s.config["tolerance"] == 1e-7 and s.config["precision"] == "double"


@pytest.mark.parametrize("config, keys, words", [
    (None, {"nk": 12.5}, "nk=12.5: key 'nk' must be an integer"),
    ({"nz": 3, "nk": "12"}, {}, "config['nk'] = '12': key 'nk' must be an integer"),
    ("file", {}, "model.toml:2: key 'nk' must be an integer"),
])
def test_a_refused_key_is_named_as_it_was_given(fake_bin, tmp_path, config, keys, words):
    if config == "file":
        config = tmp_path / "model.toml"
        config.write_text("nz = 3\nnk = 12.5\n")
    with pytest.raises(ConfigurationRefused) as raised:
        solve("egm_nolabor", config, bin_dir=fake_bin, **keys)
    assert words in raised.value.message and "config.toml" not in raised.value.message


def test_a_value_no_key_can_hold_is_refused_by_its_name(fake_bin, fake_log):
    with pytest.raises(ConfigKeyError, match=r"nk=\[12, 13\]: .* not \[12, 13\] \(a list\)"):
        solve("egm_nolabor", bin_dir=fake_bin, nk=[12, 13])
    assert fake_log() == []


def test_help_lists_every_key_and_field():
    import dataclasses
    text = solve.__doc__
    for name in growth_solvers.CONFIG_KEYS:
        assert f"\n    {name}: " in text, name
    for name in [f.name for f in dataclasses.fields(growth_solvers.Solution)] + ["nk", "nz"]:
        assert f"\n    {name}: " in text.split("The Solution's fields:")[1], name
