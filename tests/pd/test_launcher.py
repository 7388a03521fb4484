"""vorrelin: its banner, the one command it hands the shell, exit status 0.
On Windows it starts the pd.exe of Pd's installer in Program Files, else
whatever pd the shell finds."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from pdharness import BUILD_DIR, EMULATOR, EXE, WINDOWS

VORRELIN = os.path.join(BUILD_DIR, "vorrelin" + EXE)
BANNER = "Vorrelin v1.1 \nby the vorrelin developers, for devuziz~ \n"

# A stand-in for pd that records its arguments and working directory.
FAKE_PD = """#!/bin/sh
printf '%s\\n' "$@" > "$FAKE_PD_LOG"
pwd >> "$FAKE_PD_LOG"
echo pd-output
exit 3
"""
# The same for Windows, built with the cross compiler.
FAKE_PD_C = r"""
#include <direct.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char **argv) {
  char cwd[1024];
  FILE *log = fopen(getenv("FAKE_PD_LOG"), "w");
  for (int i = 1; i < argc; i++) fprintf(log, "%s\n", argv[i]);
  fprintf(log, "%s\n", _getcwd(cwd, sizeof cwd));
  fclose(log);
  puts("pd-output");
  return 3;
}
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

    def install_fake_pd(self):
        """The stand-in where the launcher looks for Pd; the working
        directory as the stand-in sees it."""
        if not WINDOWS:
            pd = os.path.join(self.bin, "pd")
            with open(pd, "w") as f:
                f.write(FAKE_PD)
            os.chmod(pd, 0o755)
            return self.cwd
        # Pd's installer's place in this test process's Wine prefix
        folder = os.path.join(os.environ["WINEPREFIX"], "drive_c",
                              "Program Files", "Pd")
        os.makedirs(os.path.join(folder, "bin"))
        self.addCleanup(shutil.rmtree, folder)
        source = os.path.join(self.dir, "fake_pd.c")
        with open(source, "w") as f:
            f.write(FAKE_PD_C)
        subprocess.run([os.environ["DEVUZIZ_TEST_CC"], "-o",
                        os.path.join(folder, "bin", "pd.exe"), source],
                       check=True)
        return "Z:" + self.cwd.replace("/", "\\")

    def test_starts_pd_on_the_control_patch_whatever_it_is_given(self):
        cwd = self.install_fake_pd()
        for args in ([], ["-nogui", "other.pd"], ["--help", "x y"]):
            with self.subTest(args=args):
                r = self.launch(args)
                self.assertEqual(r.returncode, 0)
                # into a pipe the banner leaves only when vorrelin ends
                self.assertEqual(r.stdout, "pd-output\n" + BANNER)
                self.assertEqual(r.stderr, "")
                with open(self.log) as f:
                    self.assertEqual(f.read().splitlines(),
                                     ["VORRELINGUI.pd", cwd])

    def test_without_pd_on_the_path(self):
        r = self.launch(path=self.bin)
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout, BANNER)
        if WINDOWS:  # in the words of Wine's cmd
            self.assertRegex(r.stderr, r"\bpd\b")
        else:
            self.assertIn("pd: not found", r.stderr)
        self.assertFalse(os.path.exists(self.log))


if __name__ == "__main__":
    unittest.main()
