"""The shipped patches in the real Pd: the control patch VORRELINGUI.pd that
vorrelin opens, and the help patch, headless and in Pd's own GUI."""

import glob
import math
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

from pdharness import (BUILD_DIR, EXE, EXTERNAL, OTHER_PD, Patch, PdTestCase,
                       write_tone)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PATCHES = os.path.join(ROOT, "patches")
CONTROL = os.path.join(PATCHES, "VORRELINGUI.pd")
HELP = os.path.join(PATCHES, "devuziz~-help.pd")
RATE = 44100
INFO = re.compile(r"^(\d+ active grains|wavename \S+|windowname \S+)$")


def control_patch():
    """The control patch loaded whole (loadbang and all) inside a test patch,
    with its two output channels, as they reach dac~, at hand."""
    p = Patch()
    p.obj("VORRELINGUI")
    p.left = p.obj("r~ vorrelin-left")
    p.right = p.obj("r~ vorrelin-right")
    return p


def run(p, **kw):
    """Runs a control_patch(), which Pd finds as an abstraction."""
    return p.run(extra_args=("-path", PATCHES), **kw)


def stats(samples):
    peak = max(abs(s) for s in samples)
    rms = math.sqrt(sum(s * s for s in samples) / len(samples))
    return peak, rms


def help_diagnostics():
    """(message box, [console lines]) for every clickable row of the help's
    diagnostics pages, read from the patch file itself: on each page, the
    quoted lines of the comment beside a box, on the same row."""
    with open(HELP) as f:
        text = f.read()
    sub = text[text.index("diagnostics 0;"):text.index("pd diagnostics;")]
    rows = {}
    page = 0
    for line in sub.splitlines():
        if line.startswith("#N canvas"):
            page += 1
        m = re.match(r"^#X (msg|text) (\d+) (\d+) (.*?)(?:, f \d+)?;$", line)
        if not m:
            continue
        kind, x, y, body = m.groups()
        body = body.replace(" \\, ", ", ").replace("\\,", ",").replace(
            " \\; ", "; ")
        row = rows.setdefault((page, int(y)), {})
        if kind == "msg":
            row["msg"] = body
        elif '"' in body:
            row["said"] = body
    cases = []
    for key, row in sorted(rows.items()):
        if "msg" in row:
            cases.append((row["msg"], re.findall(r'"([^"]*)"', row["said"])))
    return cases


def documented(line):
    """A console line as the help writes it: F and H stand for numbers."""
    pattern = re.escape(line)
    for name in ("F", "H"):
        pattern = re.sub(r"(?<=\\ )%s\b" % name, r"-?\\d+\\.\\d{6}", pattern)
    return re.compile(pattern)


class HeadlessPatches(PdTestCase):
    def tone(self, n):
        """A sound file of N samples of a sine, removed after the test."""
        tmp = tempfile.mkdtemp(prefix="devuziz-sound-")
        self.addCleanup(shutil.rmtree, tmp)
        return write_tone(os.path.join(tmp, "tone.wav"), n, RATE)

    def test_both_patches_open_and_start_dsp_without_a_complaint(self):
        for path in (CONTROL, HELP):
            with self.subTest(patch=os.path.basename(path)):
                p = Patch()  # switches DSP on: both tables are bound then
                r = p.run(blocks=20, extra_args=("-open", path))
                self.assertConsole(r, [])

    def test_help_example_messages_are_all_taken(self):
        p = Patch()
        for m in ("grain 300 440 0.5 0.5", "spray",
                  "grist 20 2000 300 1200 0 1 0.05 0.3 40 200", "steady 1",
                  "setscale 220 275 330 440 550 660 880", "pitchspray",
                  "info"):
            p.send(1, m, receiver="help-devuziz")
        r = p.run(blocks=20, extra_args=("-open", HELP))
        self.assertTrue(r.console, "info printed nothing")
        for line in r.console:
            self.assertRegex(line, INFO)
        self.assertIn("wavename help-wave", r.console)

    def test_help_granulating_examples_are_all_taken(self):
        p = Patch()
        for m in ("interpolate 2", "grainpos 300 440 0.5 0.5 0.25",
                  "position 0 1", "position 0 0", "scan 0.25", "scan 1",
                  "scan 0", "scan -1", "seek 0.5", "spray", "info"):
            p.send(1, m, receiver="help-devuziz")
        r = p.run(blocks=20, extra_args=("-open", HELP))
        self.assertEqual(r.console[0], "11 active grains")  # 10 and 1
        for line in r.console:
            self.assertRegex(line, INFO)

    def test_help_stereo_example_is_all_taken(self):
        # Its object reads two arrays (-right); every box of the page, then
        # back to stereo, a cloud and info.
        p = Patch()
        for m in ("grist 8 120 220 440 0.5 0.5 0.2 0.3 100 200", "width 0",
                  "width 0.5", "width 1",
                  "grist 8 120 220 440 0 1 0.2 0.3 100 200", "right",
                  "right help-right", "speed 1 1", "interpolate 2",
                  "seek 0", "scan 0.25", "spray", "info"):
            p.send(1, m, receiver="help-stereo")
        r = p.run(blocks=20, extra_args=("-open", HELP))
        self.assertEqual(r.console[0], "8 active grains")
        for line in r.console:
            self.assertRegex(line, INFO.pattern[:-2] + "|cloud speeds .*)$")
        self.assertIn("wavename help-left", r.console)

    def test_help_diagnostics_say_what_the_console_says(self):
        # Each clickable box of the help's diagnostics list, sent to the
        # example object, prints the lines written beside it and no other.
        for box, said in help_diagnostics():
            with self.subTest(box=box):
                p = Patch()
                for m in box.split(", "):
                    p.send(2, m, receiver="help-devuziz")
                r = p.run(blocks=5, extra_args=("-open", HELP))
                got = [re.sub(r"^error: ", "", l) for l in r.console]
                patterns = [documented(l) for l in said]
                for line, pattern in zip(said, patterns):
                    self.assertTrue(any(pattern.fullmatch(g) for g in got),
                                    "%r not in %r" % (line, got))
                for g in got:
                    self.assertTrue(any(pt.fullmatch(g) for pt in patterns),
                                    "%r is not in the help" % g)

    def test_one_click_on_play_makes_a_cloud_within_range(self):
        # The harness leaves DSP to the patch: PLAY switches it on.
        p = control_patch()
        p.dsp = False
        p.at(0, "vz-play-in 1")
        frames = 3 * RATE
        p.record(p.left, 0, "L", frames)
        p.record(p.right, 0, "R", frames)
        r = run(p)
        self.assertConsole(r, [])
        for side in ("L", "R"):
            peak, rms = stats(r.rec[side])
            with self.subTest(channel=side):
                self.assertGreater(rms, 0.01)
                self.assertLessEqual(peak, 1.0)
        # Clouds keep coming: the last second sounds as well as the first.
        self.assertGreater(stats(r.rec["L"][-RATE:])[1], 0.01)

    def test_auto_cloud_waits_while_dsp_is_switched_off_elsewhere(self):
        # DSP off from outside the patch (as from Pd's menu) for 30 s: the
        # clouds would fill the pool of grains that cannot end; they wait
        # and come back with DSP instead.
        p = control_patch()
        p.at(0, "vz-play-in 1")
        resume = p.obj("r test-resume")
        wait = p.obj("delay 30000")
        on = p._add("#X msg 10 10 \\; pd dsp 1;")
        p.connect(resume, 0, wait, 0)
        p.connect(wait, 0, on, 0)
        p.at(100, "pd dsp 0")
        p.at(100, "test-resume bang")
        p.record(p.left, 0, "L", RATE, start_block=110)
        r = run(p)
        self.assertConsole(r, [])
        self.assertGreater(stats(r.rec["L"])[1], 0.01)

    def test_every_control_reaches_the_object_without_a_complaint(self):
        p = control_patch()
        p.at(0, "vz-play-in 1")
        block = 10
        controls = (
            ["vz-wave " + s for s in ("sine", "bright", "hollow", "noise",
                                       "organ")] +
            ["vz-window-shape " + s for s in ("triangle", "gauss",
                                              "trapezoid", "hann")] +
            ["vz-scale " + s for s in ("whole-tone", "harmonic-series",
                                       "pentatonic")] +
            ["vz-typed 200 300 400 500", "vz-events-in 20",
             "vz-horizon-in 500", "vz-minfreq-in 300", "vz-maxfreq-in 600",
             "vz-minpan-in 0", "vz-maxpan-in 1", "vz-minamp-in 0.2",
             "vz-maxamp-in 0.5", "vz-mindur-in 50", "vz-maxdur-in 200",
             "vz-transpose-in 1.5", "vz-steady-in 1", "vz-spray bang",
             "vz-constrain-in 1", "vz-pitchdev-in 0.05",
             "vz-pitchspray bang", "vz-lowblock-in 1", "vz-highblock-in 9000",
             "vz-mode-in 0", "vz-interval-in 250", "vz-mute-in 1",
             "vz-position-in 0.3", "vz-spread-in 0.1", "vz-scan-in 0.25",
             "vz-scan-in 0", "vz-scan-in -1", "vz-interp-in 1",
             "vz-interp-in 2", "vz-interp-in 0",
             "vz-mute-in 0", "vz-unity-use bang", "vz-defaults bang",
             "vz-info bang"])
        for m in controls:
            p.at(block, m)
            block += 5
        p.record(p.left, 0, "L", 64 * 100, start_block=block)
        r = run(p, blocks=200)
        for line in r.console:
            self.assertRegex(line, INFO)
        self.assertIn("wavename waveform", r.console)
        self.assertGreater(stats(r.rec["L"])[1], 0.001)

    def test_the_position_controls_send_their_messages(self):
        p = control_patch()
        p.connect(p.obj("r vz"), 0, p.obj("print vz"), 0)
        for i, m in enumerate(["vz-position-in 0.5", "vz-spread-in 0.1",
                               "vz-scan-in 0.25", "vz-interp-in 2"]):
            p.at(1 + i, m)
        r = run(p, blocks=2)
        said = [l for l in r.console if l.startswith("vz: ")]
        # after the defaults at load: the four controls
        self.assertEqual(said[-4:], ["vz: seek 0.5", "vz: position -0.05 0.05",
                                     "vz: scan 0.25", "vz: interpolate 2"])
        self.assertIn("vz: scan 0", said)

    def test_loading_a_sound_sets_the_cloud_for_granulating_it(self):
        path = self.tone(44100)
        p = control_patch()
        p.connect(p.obj("r vz"), 0, p.obj("print vz"), 0)
        p.at(0, "vz-play-in 1")
        p.at(50, "vz-load " + path)
        p.record(p.left, 0, "L", 64 * 300, start_block=60)
        r = run(p)
        said = r.console
        # the last settings sent: those of the load
        after = said[max(i for i, l in enumerate(said)
                         if l == "vz: seek 0"):]
        self.assertEqual(after[:4], ["vz: seek 0", "vz: position -0.01 0.01",
                                     "vz: scan 1", "vz: interpolate 2"])
        # spray grains at exactly the sound's own speed, the detune at 0
        self.assertEqual([l for l in said if l.startswith("vz: speed")][-1],
                         "vz: speed 1 1")
        self.assertGreater(stats(r.rec["L"])[1], 0.001)

    def test_a_sound_file_replaces_the_waveform_while_it_plays(self):
        n = 22050
        path = self.tone(n)
        p = control_patch()
        size = p.obj("r vz-size")
        show = p.obj("print size")
        p.connect(size, 0, show, 0)
        p.at(0, "vz-play-in 1")
        p.at(50, "vz-load " + path)
        p.at(51, "vz-unity-use bang")
        p.record(p.left, 0, "L", 64 * 300, start_block=60)
        r = run(p)
        # The generated shape at load, then the file.
        self.assertEqual(r.console, ["size: 2048", "size: %d" % n])
        self.assertGreater(stats(r.rec["L"])[1], 0.001)

    def test_the_live_section_records_its_loop_and_freezes(self):
        # A 1 s buffer, the loop (a constant here) as the input, recording,
        # grains of 50-100 ms 100-400 ms behind; then, the buffer full, a
        # freeze. The grains play what was recorded, and nothing complains.
        p = control_patch()
        p.connect(p.obj("r vz"), 0, p.obj("print vz"), 0)
        p.at(0, "vz-play-in 1")
        for block, m in [(2, "vz-live-seconds 1"),
                         (3, "vz-live-loop resize 4410"),
                         (3, "vz-live-loop const 0.5"),
                         (4, "vz-live-source-in 1"),
                         (4, "vz-live-record-in 1"), (4, "vz-minlag-in 100"),
                         (4, "vz-maxlag-in 400"), (4, "vz-speed-in 1"),
                         (4, "vz-mindur-in 50"), (4, "vz-maxdur-in 100"),
                         (4, "vz-mode-in 0"), (4, "vz-pitch-speed-in 1"),
                         (800, "vz-live-freeze bang"),
                         (801, "vz-info bang")]:
            p.at(block, m)
        p.record(p.left, 0, "L", 64 * 60, start_block=400)
        p.record(p.left, 0, "F", 64 * 60, start_block=820)
        r = run(p, blocks=880, rate=RATE)  # one second: 44100 samples
        said = [l for l in r.console if l.startswith("vz: ")]
        for m in ("vz: record 1", "vz: lag 100 400", "vz: record 0"):
            self.assertIn(m, said)
        others = [l for l in r.console if not l.startswith("vz: ")]
        self.assertTrue(re.fullmatch(r"record 0: write head at \d+ of "
                                     r"44100, 0 non-finite input samples "
                                     r"written as 0", others[-1]), others)
        for line in others[:-1]:
            self.assertRegex(line, INFO.pattern[:-2] + "|cloud speeds .*)$")
        self.assertGreater(stats(r.rec["L"])[1], 0.01)
        self.assertGreater(stats(r.rec["F"])[1], 0.01)


@unittest.skipIf(OTHER_PD, "Pd's GUI is tested with the system's Pd")
class GuiScreenshot(unittest.TestCase):
    def test_both_patches_in_the_gui_under_xvfb(self):
        out = tempfile.mkdtemp(prefix="devuziz-shot-")
        self.addCleanup(shutil.rmtree, out)
        env = dict(os.environ, DEVUZIZ_BUILD_DIR=BUILD_DIR)
        for path in (CONTROL, HELP):
            with self.subTest(patch=os.path.basename(path)):
                png = os.path.join(out, os.path.basename(path) + ".png")
                proc = subprocess.run(
                    [os.path.join(ROOT, "tools", "screenshot.sh"), path, png],
                    capture_output=True, text=True, timeout=30, env=env)
                self.assertEqual(proc.returncode, 0,
                                 proc.stdout + proc.stderr)
                with open(png, "rb") as f:
                    head = f.read(24)
                self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
                width, height = struct.unpack(">II", head[16:24])
                # The window as the patch asks for it, not an empty
                # screen, and within a 1366x768 laptop screen.
                self.assertGreaterEqual(width, 600)
                self.assertGreaterEqual(height, 500)
                self.assertLessEqual(width, 1366)
                self.assertLessEqual(height, 768)


# Starts the installed vorrelin where a musician would, on a virtual display,
# and waits for Pd's window of the control patch. Then it ends that Pd, so
# that the launcher returns and writes its banner (buffered into a file).
START_VORRELIN = r"""
cd "$1"
setsid "$2" >"$3" 2>&1 &
launcher=$!
trap 'kill -- -$launcher 2>/dev/null' EXIT
for _ in $(seq 150); do
  if xdotool search --onlyvisible --name '^VORRELINGUI.pd' >/dev/null 2>&1
  then
    kill $(pgrep -g $launcher -x pd)
    wait $launcher
    exit 0
  fi
  sleep 0.1
done
exit 1
"""


class Installation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="devuziz-install-")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix",
                        cls.prefix], check=True, capture_output=True,
                       timeout=60)
        # The folder as the build was configured (a musician may choose one).
        with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as f:
            folder = re.search(r"^DEVUZIZ_PD_DIR:\w+=(.*)$", f.read(),
                               re.M).group(1)
        cls.pd_dir = os.path.join(cls.prefix, folder)
        cls.vorrelin = os.path.join(cls.prefix, "bin", "vorrelin" + EXE)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix)

    def test_install_puts_the_patches_beside_the_external(self):
        sections = [os.path.basename(p) for p in
                    glob.glob(os.path.join(PATCHES, "vorrelin-*.pd"))]
        self.assertEqual(sorted(os.listdir(self.pd_dir)), sorted(
            ["VORRELINGUI.pd", "devuziz~-help.pd", "README.txt", EXTERNAL,
             "examples"] + sections))
        self.assertEqual(
            sorted(os.listdir(os.path.join(self.pd_dir, "examples"))),
            sorted(os.path.basename(p) for p in glob.glob(
                os.path.join(ROOT, "examples", "*.pd"))))
        self.assertTrue(os.access(self.vorrelin, os.X_OK))
        # The installed control patch plays from there: Pd looks for the
        # objects of an abstraction in its own directory first.
        p = Patch()
        p.obj("VORRELINGUI")
        left = p.obj("r~ vorrelin-left")
        p.dsp = False
        p.at(0, "vz-play-in 1")
        p.record(left, 0, "L", RATE)
        r = p.run(extra_args=("-path", self.pd_dir))
        self.assertEqual(r.console, [])
        self.assertGreater(stats(r.rec["L"])[1], 0.01)

    @unittest.skipIf(OTHER_PD, "Pd's GUI is tested with the system's Pd")
    def test_vorrelin_opens_the_control_patch_where_it_is_started(self):
        log = os.path.join(self.prefix, "vorrelin.log")
        proc = subprocess.run(
            ["xvfb-run", "-a", "bash", "-c", START_VORRELIN, "start",
             self.pd_dir, self.vorrelin, log],
            capture_output=True, text=True, timeout=30)
        with open(log) as f:
            said = f.read()
        self.assertEqual(proc.returncode, 0, said + proc.stderr)
        # After the shell's word on the ended Pd: the launcher's banner.
        self.assertIn("Vorrelin v1.1 \n", said)


if __name__ == "__main__":
    unittest.main()
