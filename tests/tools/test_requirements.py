"""tools/requirements.sh, the set-up both README commands and CI run first, on
a stand-in Debian machine: fake dpkg-query, apt-get and id on PATH."""

import os
import stat
import subprocess
import sys
import textwrap
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from temp_dir_case import TempDirTest  # noqa: E402

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "requirements.sh")


class RequirementsTest(TempDirTest):
    def machine(self, installed, uid, apt_installs=True):
        """A PATH of fakes: dpkg-query knows the packages of the file `installed`
        (one a line), apt-get logs its arguments and installs what it is given
        (or fails), id -u prints uid."""
        bin_dir = self.path("bin")
        os.makedirs(bin_dir)
        self.installed = self.path("installed")
        self.apt_log = self.path("apt.log")
        with open(self.installed, "w") as f:
            f.write("".join(p + "\n" for p in installed))
        fakes = {
            "dpkg-query": f"""
                pkg="${{@: -1}}"
                grep -qx "$pkg" {self.installed} || exit 1
                printf 'install ok installed'
            """,
            "apt-get": f"""
                echo "$*" >> {self.apt_log}
                [ "$1" = update ] && exit 0
                {"" if apt_installs else "exit 100"}
                for a in "$@"; do case $a in -*|install) ;; *) echo "$a" >> {self.installed} ;; esac; done
            """,
            "id": f"echo {uid}",
        }
        for name, body in fakes.items():
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write("#!/bin/bash\n" + textwrap.dedent(body))
            os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
        return env

    def run_script(self, env, *args):
        return subprocess.run(["bash", SCRIPT, *args], env=env, capture_output=True, text=True, timeout=60)

    def apt_calls(self):
        if not os.path.exists(self.apt_log):
            return []
        with open(self.apt_log) as f:
            return f.read().splitlines()

    def all_packages(self, which):
        out = subprocess.run(["bash", "-c", f"source {SCRIPT}; echo ${which}_packages"], capture_output=True,
                             text=True, check=True)
        return out.stdout.split()

    def test_nothing_is_installed_when_everything_is_there(self):
        env = self.machine(self.all_packages("test"), uid=0)
        for which in ("solve", "test"):
            run = self.run_script(env, which)
            self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))
        self.assertEqual(self.apt_calls(), [])

    def test_root_installs_what_is_missing_and_says_so(self):
        packages = self.all_packages("test")
        missing = ["libtbb-dev", "python3-h5py"]
        env = self.machine([p for p in packages if p not in missing], uid=0)
        run = self.run_script(env)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("installing libtbb-dev python3-h5py", run.stdout)
        self.assertEqual(self.apt_calls()[0].split()[0], "update")
        self.assertEqual(self.apt_calls()[1].split()[-2:], missing)
        # The second time there is nothing to do.
        os.remove(self.apt_log)
        self.assertEqual(self.run_script(env).returncode, 0)
        self.assertEqual(self.apt_calls(), [])

    def test_solve_needs_only_what_the_programs_need(self):
        solve = self.all_packages("solve")
        self.assertIn("libtbb-dev", solve)
        self.assertNotIn("libgtest-dev", solve)
        env = self.machine(solve, uid=1000)
        self.assertEqual(self.run_script(env, "solve").returncode, 0)
        self.assertEqual(self.run_script(env, "test").returncode, 2)

    def test_without_root_it_names_the_one_line_to_run_and_exits_2(self):
        env = self.machine([], uid=1000)
        run = self.run_script(env, "solve")
        self.assertEqual(run.returncode, 2)
        self.assertEqual(run.stdout, "")
        lines = run.stderr.splitlines()
        self.assertEqual(len(lines), 1, run.stderr)
        self.assertIn("apt-get install -y --no-install-recommends " + " ".join(self.all_packages("solve")), lines[0])
        self.assertEqual(self.apt_calls(), [])

    def test_a_failed_install_is_an_error(self):
        env = self.machine([], uid=0, apt_installs=False)
        run = self.run_script(env, "solve")
        self.assertEqual(run.returncode, 1)
        self.assertIn("apt-get could not install", run.stderr)

    def test_a_usage_error_exits_2(self):
        env = self.machine([], uid=1000)
        run = self.run_script(env, "everything")
        self.assertEqual(run.returncode, 2)
        self.assertIn("unknown argument 'everything'", run.stderr)


if __name__ == "__main__":
    unittest.main()
