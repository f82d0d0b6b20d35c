"""The documentation's table of keys is the programs' registry."""

import os

from growth_solvers.keys import markdown_key_table

DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "model.md")


def test_the_table_of_keys_in_the_docs_is_the_registry():
    with open(DOCS, encoding="utf-8") as f:
        text = f.read()
    assert markdown_key_table() in text, (
        "docs/model.md's table of keys differs from the registry; print it with "
        "python3 -c 'from growth_solvers.keys import markdown_key_table; print(markdown_key_table())'")
