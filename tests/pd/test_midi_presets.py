"""The control patch's MIDI and PRESETS sections in the real Pd: notes
transpose and start clouds, velocity scales the amplitude bounds, a
controller moves the head; every control saved to a text file in the
player's folder and recalled from it; the factory presets."""

import os
import shutil
import tempfile
import unittest

from pdharness import Patch, PdTestCase

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PATCHES = os.path.join(ROOT, "patches")


def control_patch(folder=PATCHES):
    """The control patch with every message it sends to devuziz~ printed."""
    p = Patch()
    p.obj("VORRELINGUI")
    p.connect(p.obj("r vz"), 0, p.obj("print vz"), 0)
    p.folder = folder
    return p


def run(p, **kw):
    return p.run(extra_args=("-path", p.folder), **kw)


def after(console, marker):
    """The vz lines after the line `marker`, up to the next mark."""
    lines = console[console.index(marker) + 1:]
    ends = [i for i, l in enumerate(lines) if l.startswith("mark: ")]
    return [l for l in lines[:ends[0] if ends else None]
            if l.startswith("vz: ")]


def grist_amplitudes(lines):
    fields = [l for l in lines if l.startswith("vz: grist")][-1].split()
    return float(fields[8]), float(fields[9])


class Midi(PdTestCase):
    def test_notes_play_clouds_and_a_controller_moves_the_head(self):
        p = control_patch()
        p.connect(p.obj("r mark"), 0, p.obj("print mark"), 0)
        for block, m in enumerate([
                "mark 1", "vz-midi-note 67 127",
                "mark 2", "vz-midi-note 48 64", "vz-midi-note 48 0",
                "mark 3", "vz-midi-cloud-in 1", "vz-midi-base-in 72",
                "vz-midi-note 72 127",
                "mark 4", "vz-midi-ctl 127 1", "vz-midi-ctl 64 2",
                "vz-midi-ctl 100 7",
                "mark 5", "vz-midi-on-in 0", "vz-midi-note 60 100"]):
            p.at(2 + block, m)
        r = run(p, blocks=4)
        self.assertEqual([l for l in r.console if not l.startswith(
            ("vz: ", "mark: "))], [])
        up = after(r.console, "mark: 1")
        up = up[:up.index("vz: spray") + 1]
        self.assertIn("vz: transpose %g" % 2 ** (7 / 12), up)
        self.assertEqual(grist_amplitudes(up), (0.1, 1))
        self.assertEqual(up[-1], "vz: spray")  # the cloud last
        down = after(r.console, "mark: 2")
        self.assertEqual(down.count("vz: spray"), 1)  # the note-off: none
        down = down[:down.index("vz: spray") + 1]
        self.assertIn("vz: transpose %g" % 2 ** (-1), down)
        a, b = grist_amplitudes(down)
        self.assertAlmostEqual(b, 64 / 127, places=5)
        self.assertAlmostEqual(a, 0.1 * 64 / 127, places=5)
        scale = after(r.console, "mark: 3")
        self.assertIn("vz: transpose 1", scale)
        self.assertEqual([l for l in scale if l.endswith("spray")],
                         ["vz: pitchspray"])
        controls = after(r.console, "mark: 4")
        self.assertIn("vz: seek 1", controls)
        self.assertIn("vz: position %g %g" % (-32 / 127, 32 / 127),
                      controls)
        self.assertEqual(len(controls), 2)  # controller 7 moves nothing
        self.assertEqual(after(r.console, "mark: 5"), [])


class Presets(PdTestCase):
    def test_every_control_saved_in_the_players_folder_and_recalled(self):
        folder = tempfile.mkdtemp(prefix="devuziz-presets-")
        self.addCleanup(shutil.rmtree, folder)
        p = control_patch()
        p.connect(p.obj("r mark"), 0, p.obj("print mark"), 0)
        p.at(1, "vz-preset-folder-in " + folder)
        for block, m in enumerate([
                "vz-events-in 33", "vz-speed-in 0.5", "vz-pitch-speed-in 1",
                "vz-scale whole-tone", "vz-scan-in 0.25",
                "vz-preset-slot-in 3", "vz-preset-save bang",
                "vz-defaults bang", "mark 1", "vz-preset-recall bang",
                "mark 2"]):
            p.at(2 + block, m)
        r = run(p, blocks=4)
        self.assertEqual([l for l in r.console if not l.startswith(
            ("vz: ", "mark: "))], [])
        with open(os.path.join(folder, "vorrelin-preset-3.txt")) as f:
            saved = f.read().split("\n")
        for line in ("vz-events-in 33", "vz-speed-in 0.5",
                     "vz-pitch-speed-in 1", "vz-scale whole-tone",
                     "vz-scan-in 0.25", "vz-wave organ"):
            self.assertIn(line, saved)
        recalled = after(r.console, "mark: 1")
        for line in ("vz: events 33", "vz: scan 0.25"):
            self.assertIn(line, recalled)
        # the speed last of the pitch messages, after every grist
        pitch = [l for l in recalled if l.startswith(("vz: speed",
                                                       "vz: grist"))]
        self.assertEqual(pitch[-1], "vz: speed 0.5 0.5")
        self.assertIn("vz: setscale 220 246.94 277.18 311.13 349.23 392 440 "
                      "493.88 554.37 622.25 698.46 783.99 880 987.77",
                      recalled)

    def test_factory_presets_load_clean(self):
        p = control_patch()
        for block, name in enumerate(["time-stretch", "freeze-pad",
                                      "scale-cloud"]):
            p.at(2 + 3 * block, "vz-play-in 1")
            p.at(3 + 3 * block, "vz-factory " + name)
        r = run(p, blocks=40)
        self.assertEqual([l for l in r.console
                          if not l.startswith("vz: ")], [])


if __name__ == "__main__":
    unittest.main()
