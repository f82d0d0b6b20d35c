"""The package and the command lines as `cmake --install` lays them out: only
command lines in PREFIX/bin, the package in PREFIX/lib/growth_solvers, and
each installed command finding the package there, the package the installed
programs."""

import csv
import os
import stat
import subprocess
import sys

import pytest

from study_support import SMALL_STUDY, read_table, write_study

BUILD = os.environ.get("GROWTH_SOLVERS_BUILD_DIR")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")
PROGRAMS = {"vfi_nolabor", "egm_nolabor", "vfi_labor", "egm_labor"}
COMMAND_LINES = {"solve_all.sh", "summarize.py", "figures.py", "growth-study"}


@pytest.mark.skipif(not BUILD, reason="GROWTH_SOLVERS_BUILD_DIR (a configured build to install) not set")
def test_the_installed_commands_and_package(tmp_path, fake_bin):
    prefix = tmp_path / "prefix"
    install = subprocess.run([CMAKE, "--install", BUILD, "--prefix", str(prefix)], capture_output=True, text=True,
                             timeout=300)
    assert install.returncode == 0, install.stderr
    bin_dir = prefix / "bin"
    installed = {p.name for p in bin_dir.iterdir()}
    assert COMMAND_LINES <= installed and installed <= COMMAND_LINES | PROGRAMS, sorted(installed)
    assert all(p.stat().st_mode & stat.S_IXUSR for p in bin_dir.iterdir())
    assert (prefix / "lib" / "growth_solvers" / "growth_solvers" / "summary_record.py").is_file()
    assert (prefix / "share" / "growth_solvers" / "studies" / "grid_accuracy.toml").is_file()

    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "GROWTH_SOLVERS_BIN")}
    study = write_study(str(tmp_path), SMALL_STUDY)
    run = subprocess.run([str(bin_dir / "growth-study"), study, "--bin", fake_bin, "--no-progress"],
                         cwd=tmp_path, env=env, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert len(read_table(tmp_path / "studies" / "small" / "results.csv")) == 6

    # The installed solve_all.sh and its table, then the table again on a bare Python.
    results = tmp_path / "results"
    solved = subprocess.run(["bash", str(bin_dir / "solve_all.sh"), "--bin", fake_bin, "--results", str(results),
                             "--set", "nk=12", "--set", "nz=3", "egm_nolabor", "vfi_nolabor"],
                            cwd=tmp_path, env=env, capture_output=True, text=True, timeout=120)
    assert solved.returncode == 0, solved.stderr
    (results / "summary.csv").unlink()
    bare = subprocess.run(["/usr/bin/python3", "-S", "-I", str(bin_dir / "summarize.py"), str(results),
                           "egm_nolabor", "vfi_nolabor"], cwd=tmp_path, env=env, capture_output=True, text=True,
                          timeout=60)
    assert bare.returncode == 0, bare.stderr
    with open(results / "summary.csv", newline="") as f:
        assert [row["status"] for row in csv.DictReader(f)] == ["ok", "ok"]
    drawn = subprocess.run(["/usr/bin/python3", str(bin_dir / "figures.py"), str(results)], cwd=tmp_path, env=env,
                           capture_output=True, text=True, timeout=300)
    assert drawn.returncode == 0, drawn.stderr
    assert str(results / "figures" / "compare_nolabor.png") in drawn.stdout.split()

    probe = ("import growth_solvers.result_files as r, growth_solvers.locations as l\n"
             "print(r.__file__); print(l.program_dirs()[0])")
    env["PYTHONPATH"] = str(prefix / "lib" / "growth_solvers")
    found = subprocess.run([sys.executable, "-c", probe], cwd=tmp_path, env=env, capture_output=True, text=True,
                           timeout=60)
    assert found.returncode == 0, found.stderr
    package = (prefix / "lib" / "growth_solvers" / "growth_solvers").resolve()
    assert found.stdout.split("\n")[:2] == [str(package / "result_files.py"), str(bin_dir.resolve())]
