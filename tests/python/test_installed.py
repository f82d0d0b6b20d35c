"""The package and growth-study as `cmake --install` lays them out: the command
finds the package, the package the installed tools and programs."""

import os
import subprocess
import sys

import pytest

from study_support import SMALL_STUDY, read_table, write_study

BUILD = os.environ.get("GROWTH_SOLVERS_BUILD_DIR")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")


@pytest.mark.skipif(not BUILD, reason="GROWTH_SOLVERS_BUILD_DIR (a configured build to install) not set")
def test_the_installed_command_and_package(tmp_path, fake_bin):
    prefix = tmp_path / "prefix"
    install = subprocess.run([CMAKE, "--install", BUILD, "--prefix", str(prefix)], capture_output=True, text=True,
                             timeout=300)
    assert install.returncode == 0, install.stderr
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "GROWTH_SOLVERS_BIN")}
    study = write_study(str(tmp_path), SMALL_STUDY)
    run = subprocess.run([str(prefix / "bin" / "growth-study"), study, "--bin", fake_bin, "--no-progress"],
                         cwd=tmp_path, env=env, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert len(read_table(tmp_path / "studies" / "small" / "results.csv")) == 6
    assert (prefix / "share" / "growth_solvers" / "studies" / "grid_accuracy.toml").is_file()

    probe = ("import growth_solvers.locations as l, growth_solvers.suite_tools as t\n"
             "print(l.tools_dir()); print(t.result_files.__file__); print(l.program_dirs()[0])")
    env["PYTHONPATH"] = str(prefix / "lib" / "growth_solvers")
    found = subprocess.run([sys.executable, "-c", probe], cwd=tmp_path, env=env, capture_output=True, text=True,
                           timeout=60)
    assert found.returncode == 0, found.stderr
    bin_dir = str((prefix / "bin").resolve())
    assert found.stdout.split("\n")[:3] == [bin_dir, os.path.join(bin_dir, "result_files.py"), bin_dir]
