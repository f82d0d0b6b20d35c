"""What the documentation holds: no paths of a development machine anywhere,
no dates or commit hashes in the pages that are installed, and links that
lead to a file and a heading that exist."""

import os
import re

import pytest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOCS = os.path.join(SOURCE, "docs")
NOTES = os.path.join(DOCS, "notes")

# A path of one machine's file system: an absolute path into the usual homes of
# checkouts and scratch files. System paths a reader has too (/usr/bin/python3,
# /proc/cpuinfo) are no such path.
MACHINE_PATH = re.compile(r"(?<![\w./~$-])/(?:work|tmp|home|root|mnt|scratch|srv|data|Users)(?:/|\b)")
DATE = re.compile(r"\b20\d\d-[01]\d-[0-3]\d\b")
# Seven or more hex digits with a letter and a digit among them, standing alone.
COMMIT = re.compile(r"(?<![\w.])(?=[0-9a-f]*[a-f])(?=[0-9a-f]*[0-9])[0-9a-f]{7,40}(?![\w.])")
LINK = re.compile(r"\]\(([^)\s]+)\)")


def markdown_files(top):
    for root, _, files in os.walk(top):
        for name in sorted(files):
            if name.endswith(".md"):
                yield os.path.join(root, name)


def all_pages():
    return [os.path.join(SOURCE, "README.md"), *markdown_files(DOCS)]


def installed_pages():
    return [p for p in all_pages() if not p.startswith(NOTES + os.sep)]


def page_id(path):
    return os.path.relpath(path, SOURCE)


def offending_lines(path, pattern):
    with open(path, encoding="utf-8") as f:
        return [f"{page_id(path)}:{n}: {line.strip()}" for n, line in enumerate(f, 1) if pattern.search(line)]


def heading_anchors(path):
    """The anchors of a page's headings, as the usual Markdown renderers make them."""
    anchors = set()
    with open(path, encoding="utf-8") as f:
        in_code = False
        for line in f:
            if line.startswith("```"):
                in_code = not in_code
            match = None if in_code else re.match(r"#{1,6}\s+(.*?)\s*$", line)
            if match:
                text = re.sub(r"[^\w\- ]", "", match.group(1).lower().replace("`", ""))
                anchors.add(text.replace(" ", "-"))
    return anchors


@pytest.mark.parametrize("path", all_pages(), ids=page_id)
def test_no_page_names_a_path_of_a_development_machine(path):
    assert offending_lines(path, MACHINE_PATH) == []


@pytest.mark.parametrize("path", installed_pages(), ids=page_id)
def test_no_installed_page_holds_dates_or_commit_hashes(path):
    assert offending_lines(path, DATE) == [], "dated notes belong in docs/notes"
    assert offending_lines(path, COMMIT) == [], "commit hashes belong in docs/notes or git"


@pytest.mark.parametrize("path", all_pages(), ids=page_id)
def test_every_link_to_a_page_leads_to_the_page_and_its_heading(path):
    with open(path, encoding="utf-8") as f:
        links = LINK.findall(f.read())
    broken = []
    for link in links:
        if re.match(r"[a-z]+:", link):
            continue
        target, _, anchor = link.partition("#")
        full = os.path.normpath(os.path.join(os.path.dirname(path), target)) if target else path
        if not os.path.exists(full):
            broken.append(f"{link}: no file {os.path.relpath(full, SOURCE)}")
        elif anchor and full.endswith(".md") and anchor not in heading_anchors(full):
            broken.append(f"{link}: no heading #{anchor}")
    assert broken == []


def test_the_patterns_find_what_they_are_for():
    cases = [
        (MACHINE_PATH, "runs in /work/main/build/release", True),
        (MACHINE_PATH, "`--out /tmp/series`", True),
        (MACHINE_PATH, "(`/tmp` script, not kept)", True),
        (MACHINE_PATH, "PYTHONPATH=/home/me/growth/lib", True),
        (MACHINE_PATH, "cd /some/work/folder", False),
        (MACHINE_PATH, "/usr/bin/python3 tools/figures.py", False),
        (MACHINE_PATH, "$HOME/growth/bin and ~/tmp/x", False),
        (MACHINE_PATH, "results/<program>/summary.json", False),
        (DATE, "measured on 2026-12-22", True),
        (DATE, "seed = 20261224", False),
        (COMMIT, "tree of commit dd0bfb1", True),
        (COMMIT, "commits 0b8b6f0 and ac1ea12", True),
        (COMMIT, "1.0000000116860974e-07 and 0.9896000027656555", False),
        (COMMIT, "the word defaced or accede", False),
    ]
    for pattern, text, found in cases:
        assert bool(pattern.search(text)) == found, (pattern.pattern, text)
