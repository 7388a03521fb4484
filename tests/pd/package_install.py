"""The deken packages in dist/ (package.sh), installed as a musician would
into a fresh home: unpacked into ~/.local/lib/pd/extra, which Pd searches by
itself, or into ~/Documents/Pd/externals, which deken puts on Pd's path in
the preferences. On Windows the home is a fresh Wine prefix, the folders
%AppData%/Pd (searched by itself) and Documents/Pd/externals (on the path in
the preferences, which Windows Pd keeps in the registry). From there Pd
must load [devuziz~] with no -path, play a grain and open the help patch.
Run by `package.sh --test` for each Pd."""

import glob
import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from pdharness import (EMULATOR, FLOATSIZE, NOISE, PD, PROCESSOR, TIMEOUT,
                       WINDOWS, Patch, ones, remove_wine_prefix,
                       wine_prefix_copy, windows_path)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DIST = os.environ.get("DEVUZIZ_DIST") or os.path.join(ROOT, "dist")
NAME = "devuziz~"
# deken's name: library, [v<version>], one (<OS>-<cpu>-<floatsize>) a binary
DEK = re.compile(r"^devuziz~\[v[0-9.]+\]"
                 r"(\((Linux-(amd64|arm64)|Windows-amd64)-(32|64)\))+\.dek$")
# each binary's file name in the package: for Pd64 the one name its loader
# tries
BINARY = {"Linux-amd64-32": ".l_amd64", "Linux-arm64-32": ".l_arm64",
          "Windows-amd64-32": ".m_amd64",
          "Linux-amd64-64": ".linux-amd64-64.so",
          "Linux-arm64-64": ".linux-arm64-64.so",
          "Windows-amd64-64": ".windows-amd64-64.dll"}
EXTENSION = BINARY["%s-%s-%d" % (
    "Windows" if WINDOWS else "Linux",
    {"x86_64": "amd64", "aarch64": "arm64"}[PROCESSOR], FLOATSIZE)]
# the rate the grain below is worked out at
RATE = 44100
if WINDOWS:  # inside the Wine user's profile, drive_c/users/<user>
    PLACES = {
        "appdata": ("AppData", "Roaming", "Pd"),
        "deken": ("Documents", "Pd", "externals"),
    }
else:
    PLACES = {
        "extra": (".local", "lib", "pd", "extra"),
        "deken": ("Documents", "Pd", "externals"),
    }
# Windows Pd's preferences in the registry, with one folder on the path
# (written with forward slashes, as Pd's GUI saves it)
WINDOWS_PREFERENCES = """REGEDIT4

[HKEY_CURRENT_USER\\Software\\Pure-Data]
"standardpath"="1"
"verbose"="0"
"npath"="1"
"path1"="%s"
"""
# The control patch's section files, packaged beside it.
SECTIONS = sorted(os.path.basename(p) for p in glob.glob(os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "patches",
    "vorrelin-*.pd")))
EXAMPLES = sorted(os.path.basename(p) for p in glob.glob(os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
    "*.pd")))


def install(dek, place):
    """A fresh home with the package unpacked in `place`."""
    if WINDOWS:
        home = wine_prefix_copy()
        users = os.path.join(home, "drive_c", "users")
        user = [u for u in os.listdir(users) if u != "Public"][0]
        folder = os.path.join(users, user, *PLACES[place])
    else:
        home = tempfile.mkdtemp(prefix="devuziz-home-")
        folder = os.path.join(home, *PLACES[place])
    os.makedirs(folder, exist_ok=True)
    with zipfile.ZipFile(dek) as z:
        z.extractall(folder)
    if place == "deken" and WINDOWS:
        reg = os.path.join(home, "preferences.reg")
        with open(reg, "w") as f:
            f.write(WINDOWS_PREFERENCES % windows_path(folder, home))
        subprocess.run(EMULATOR + ["regedit", "/S", reg], check=True,
                       env=dict(os.environ, WINEPREFIX=home), timeout=TIMEOUT)
    elif place == "deken":
        # Pd's preferences on Linux, with the folder on the path
        with open(os.path.join(home, ".pdsettings"), "w") as f:
            f.write("standardpath: 1\nverbose: 0\npath1: %s\nnpath: 1\n"
                    % folder)
    return home, os.path.join(folder, NAME)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.archives = sorted(glob.glob(os.path.join(DIST, NAME + "[[]*.dek")))
        if not cls.archives:
            raise AssertionError("no package in %s: run package.sh" % DIST)

    def test_name_checksum_and_contents(self):
        for dek in self.archives:
            with self.subTest(dek=os.path.basename(dek)):
                self.assertRegex(os.path.basename(dek), DEK)
                with open(dek + ".sha256") as f:
                    digest = f.read().strip()
                with open(dek, "rb") as f:
                    self.assertEqual(digest,
                                     hashlib.sha256(f.read()).hexdigest())
                with zipfile.ZipFile(dek) as z:
                    names = sorted(z.namelist())
                platforms = re.findall(r"\((\w+-\w+-\d+)\)", dek)
                self.assertEqual(names, sorted(
                    ["devuziz~/", "devuziz~/LICENSE", "devuziz~/README.txt",
                     "devuziz~/VORRELINGUI.pd", "devuziz~/devuziz~-help.pd"] +
                    ["devuziz~/" + f for f in SECTIONS] +
                    ["devuziz~/examples/"] +
                    ["devuziz~/examples/" + f for f in EXAMPLES] +
                    ["devuziz~/devuziz~" + BINARY[p] for p in platforms]))

    @unittest.skipIf(WINDOWS, "the README's lines for Linux")
    def test_the_readmes_install_lines(self):
        # run as they stand, in a fresh home with the archive downloaded
        with open(os.path.join(ROOT, "README.md")) as f:
            readme = f.read()
        lines = re.search(r"\n +(mkdir -p ~/.local/lib/pd/extra)\n"
                          r" +(cd ~/.local/lib/pd/extra && unzip "
                          r"~/Downloads/'([^']+)')\n", readme)
        self.assertTrue(lines, "no install lines in the README")
        self.assertIn(lines.group(3),
                      [os.path.basename(d) for d in self.archives])
        home = tempfile.mkdtemp(prefix="devuziz-home-")
        self.addCleanup(shutil.rmtree, home)
        os.makedirs(os.path.join(home, "Downloads"))
        shutil.copy(os.path.join(DIST, lines.group(3)),
                    os.path.join(home, "Downloads"))
        subprocess.run(["bash", "-ec", lines.group(1) + "\n" + lines.group(2)],
                       env=dict(os.environ, HOME=home), check=True,
                       capture_output=True, timeout=TIMEOUT)
        self.assertTrue(os.path.isfile(os.path.join(
            home, ".local", "lib", "pd", "extra", NAME, "README.txt")))

    def test_every_file_the_help_names_is_in_the_package(self):
        # its "see also" and the examples it points to, beside it or in
        # its examples folder
        for dek in self.archives:
            with zipfile.ZipFile(dek) as z:
                names = set(z.namelist())
                help_text = z.read("devuziz~/devuziz~-help.pd").decode()
            named = set(re.findall(r"[\w./-]+\.(?:pd|txt|md)\b",
                                   help_text.replace("\\", "")))
            named = {n for n in named if not n.startswith("#")}
            self.assertIn("README.txt", named)
            for n in sorted(named):
                with self.subTest(dek=os.path.basename(dek), file=n):
                    self.assertTrue({"devuziz~/" + n,
                                     "devuziz~/examples/" + n} & names)

    def test_pd_loads_it_plays_a_grain_and_opens_the_help(self):
        for dek in self.archives:
            for place in PLACES:
                with self.subTest(dek=os.path.basename(dek), place=place):
                    home, folder = install(dek, place)
                    self.addCleanup(remove_wine_prefix if WINDOWS
                                    else shutil.rmtree, home)
                    self.plays_a_grain(home, folder)
                    self.opens_the_help(home, folder)

    def plays_a_grain(self, home, folder):
        p = Patch()
        p.array("waveform", ones(64))
        p.array("window", ones(64))
        d = p.devuziz()
        p.send(0, "grain 1 441 0.5 0")
        p.record(d, 0, "L", 64)
        r = p.run(home=home, extra_args=("-verbose",), rate=RATE)
        loaded = [l for l in r.output
                  if re.search(r"tried .*devuziz~\S* and succeeded", l)]
        # from the package, not from anywhere else on the machine
        self.assertEqual(len(loaded), 1, "\n".join(r.output))
        binary = os.path.join(folder, NAME + EXTENSION)
        self.assertIn(windows_path(binary, home) if WINDOWS else binary,
                      loaded[0])
        # 1 ms at 44100 Hz: 44 samples of amplitude 0.5 on the left
        self.assertEqual(r.rec["L"], [0.5] * 44 + [0.0] * 20)

    def opens_the_help(self, home, folder):
        help_patch = os.path.join(folder, NAME + "-help.pd")
        with open(help_patch) as f:
            self.assertNotIn("@DEVUZIZ_VERSION@", f.read())
        proc = subprocess.run(
            EMULATOR + [PD, "-nogui", "-nosound", "-nomidi", "-nrt", "-batch",
                        "-stderr", "-open", help_patch, "-send", "pd quit"],
            capture_output=True, text=True, timeout=TIMEOUT,
            env=dict(os.environ, **{"WINEPREFIX" if WINDOWS else "HOME": home}),
            cwd=home)
        said = "\n".join(l for l in (proc.stdout + proc.stderr).splitlines()
                         if not NOISE.match(l))
        self.assertEqual(proc.returncode, 0, said)
        self.assertNotRegex(said, r"couldn't create|error|signal")
        self.assertIn("devuziz~ by ", said)


if __name__ == "__main__":
    unittest.main()
