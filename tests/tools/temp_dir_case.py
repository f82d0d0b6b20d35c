"""A test case with a fresh temporary folder of its own, removed after the test."""

import os
import shutil
import tempfile
import unittest


class TempDirTest(unittest.TestCase):
    prefix = "tools_test_"

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix=self.prefix)
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)
