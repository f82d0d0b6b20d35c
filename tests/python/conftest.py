"""Shared fixtures of the package tests: the package from the source tree and a
folder of fake programs. The writers of result files and transcripts in the
programs' layouts, and the temporary folder of a test case, are the tool
tests' (tests/tools)."""

import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
PACKAGE_PARENT = os.environ.get("GROWTH_SOLVERS_PYTHONPATH", os.path.join(SOURCE, "python"))
sys.path.insert(0, PACKAGE_PARENT)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tools"))
sys.path.insert(0, HERE)

import fake_program  # noqa: E402


@pytest.fixture
def fake_bin(tmp_path):
    return fake_program.install(str(tmp_path / "bin"))


@pytest.fixture
def fake_log(tmp_path, monkeypatch):
    """The fakes' log of starts and ends (fake_program.py), read as [(event, program, nk, pid, ppid)]."""
    path = tmp_path / "runs.log"
    monkeypatch.setenv("FAKE_LOG", str(path))

    def read():
        if not path.exists():
            return []
        return [tuple(line.split()) for line in path.read_text().splitlines() if line.strip()]
    return read
