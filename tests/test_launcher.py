"""vorrelin: its banner, the one command it hands the shell, exit status 0."""

import os
import shutil
import subprocess
import tempfile
import unittest

from pdharness import BUILD_DIR, EMULATOR

VORRELIN = os.path.join(BUILD_DIR, "vorrelin")
BANNER = "Vorrelin v1.1 \nby the vorrelin developers, for devuziz~ \n"

# A stand-in for pd that records its arguments and working directory.
FAKE_PD = """#!/bin/sh
printf '%s\\n' "$@" > "$FAKE_PD_LOG"
pwd >> "$FAKE_PD_LOG"
echo pd-output
exit 3
"""


class Launcher(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vorrelin-test-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.bin = os.path.join(self.dir, "bin")
        self.cwd = os.path.join(self.dir, "work")
        os.makedirs(self.bin)
        os.makedirs(self.cwd)
        self.log = os.path.join(self.dir, "pd.log")

    def launch(self, args=(), path=None):
        if path is None:
            path = self.bin + ":/usr/bin:/bin"
        env = dict(os.environ, FAKE_PD_LOG=self.log, PATH=path)
        return subprocess.run([*EMULATOR, VORRELIN, *args], cwd=self.cwd, env=env,
                              capture_output=True, text=True, timeout=30)

    def test_starts_pd_on_the_control_patch_whatever_it_is_given(self):
        pd = os.path.join(self.bin, "pd")
        with open(pd, "w") as f:
            f.write(FAKE_PD)
        os.chmod(pd, 0o755)
        for args in ([], ["-nogui", "other.pd"], ["--help", "x y"]):
            with self.subTest(args=args):
                r = self.launch(args)
                self.assertEqual(r.returncode, 0)
                # into a pipe the banner leaves only when vorrelin ends
                self.assertEqual(r.stdout, "pd-output\n" + BANNER)
                self.assertEqual(r.stderr, "")
                with open(self.log) as f:
                    self.assertEqual(f.read().splitlines(),
                                     ["VORRELINGUI.pd", self.cwd])

    def test_without_pd_on_the_path(self):
        r = self.launch(path=self.bin)
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout, BANNER)
        self.assertIn("pd: not found", r.stderr)
        self.assertFalse(os.path.exists(self.log))


if __name__ == "__main__":
    unittest.main()
