"""The control patch as an instrument, in the real Pd: presets that bring
back the sound they were saved with, from the player's own folder; a shape
after a sound plays its Hz again; a scale on a sound plays the sound's
pitch; a speed near 0 is no thump; a copy of the patch saved elsewhere
finds its sections; held MIDI notes, their channel and bend; the waveform
drawn anew while recording; the LFOs; the factory presets of a sound."""

import math
import os
import re
import shutil
import tempfile
import unittest
from unittest import mock

from pdharness import WINE, Patch, PdTestCase, write_tone

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PATCHES = os.path.join(ROOT, "patches")
RATE = 44100
BLOCK_MS = 64 * 1000 / RATE


def control_patch(*printed):
    """The control patch, with what reaches each receiver named printed
    (as "name: ..."), and the marks of the test."""
    p = Patch()
    p.obj("VORRELINGUI")
    for name in ("vz", "mark") + printed:
        p.connect(p.obj("r " + name), 0, p.obj("print " + name), 0)
    return p


def run(p, **kw):
    """Runs a control_patch() at 44100 Hz: the tests count blocks and
    samples at that rate."""
    kw.setdefault("rate", RATE)
    return p.run(extra_args=("-path", PATCHES), **kw)


def between(console, first, last=None):
    """The lines after the line `first`, up to the line `last`."""
    start = console.index(first) + 1
    return console[start:console.index(last) if last else None]


def values(line):
    return [float(v) for v in line.split()[2:]]


class Sounds(PdTestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="devuziz-sounds-")
        self.addCleanup(shutil.rmtree, self.folder)

    def tone(self, name, n):
        """A sound file of n samples of a sine."""
        return write_tone(os.path.join(self.folder, name), n, RATE)

    def test_presets_bring_back_the_sound_they_were_saved_with(self):
        # Loaded by name (vz-load) or by the open dialog (its answer on
        # vz-opened), or a shape: each preset brings back its own, from the
        # player's folder, never from beside the patch.
        home = os.path.join(self.folder, "home")
        first, second = self.tone("a.wav", 11025), self.tone("b.wav", 22050)
        p = control_patch("vz-size")
        for block, m in enumerate([
                "vz-load " + first, "vz-preset-save 2",
                "vz-opened " + second, "vz-preset-save 3",
                "vz-wave sine", "vz-preset-save 4",
                "vz-preset-recall 2", "vz-preset-recall 3",
                "vz-preset-recall 4", "vz-preset-recall 3"]):
            p.at(2 + block, m)
        with mock.patch.dict(os.environ, {"HOME": home}):
            r = run(p, blocks=4)
        said = [l for l in r.console if not l.startswith(("vz: ", "mark: "))]
        self.assertEqual(said, ["vz-size: %d" % n for n in (
            2048, 11025, 22050, 2048, 11025, 22050, 2048, 22050)])
        if not WINE:  # Windows Pd's folder is in the Wine user's profile
            folder = os.path.join(home, "Documents", "Pd", "vorrelin")
            with open(os.path.join(folder, "vorrelin-preset-3.txt")) as f:
                self.assertIn("vz-load " + second, f.read().split("\n"))
        self.assertFalse([f for f in os.listdir(PATCHES)
                          if f.startswith("vorrelin-preset-")])

    def test_back_from_a_sound_to_a_shape_plays_its_hz_bounds(self):
        # A sound sets grains at speed; a shape turns them off again, so
        # that the cycle plays at the Hz bounds and not at 21.5 Hz.
        p = control_patch()
        p.at(2, "vz-load " + self.tone("a.wav", 22050))
        p.at(3, "mark 1")
        p.at(3, "vz-wave sine")
        r = run(p, blocks=2)
        pitch = [l for l in between(r.console, "mark: 1")
                 if l.startswith(("vz: speed", "vz: grist"))]
        self.assertTrue(pitch[-1].startswith("vz: grist"), pitch)
        self.assertEqual(values(pitch[-1])[2:4], [220, 880])

    def test_a_scale_on_a_sound_plays_the_sounds_pitch(self):
        # devuziz~'s Hz are passes through the whole table: on a sound of
        # 0.5 s, 220 Hz of a scale become 2 passes a second, the sound's own
        # pitch; back on a shape the scale is in Hz again.
        p = control_patch()
        p.at(2, "vz-load " + self.tone("a.wav", 22050))
        p.at(3, "mark 1")
        p.at(3, "vz-scale whole-tone")
        p.at(4, "mark 2")
        p.at(4, "vz-wave organ")
        p.at(5, "mark 3")
        r = run(p, blocks=2)
        members = [220, 246.94, 277.18, 311.13, 349.23, 392, 440, 493.88,
                   554.37, 622.25, 698.46, 783.99, 880, 987.77]
        on_sound = [l for l in between(r.console, "mark: 1", "mark: 2")
                    if l.startswith("vz: setscale")]
        self.assertEqual(len(on_sound), 1)
        for got, hz in zip(values(on_sound[0]), members):
            self.assertAlmostEqual(got, hz * RATE / (22050 * 220), places=4)
        self.assertEqual(len(values(on_sound[0])), len(members))
        on_shape = [l for l in between(r.console, "mark: 2", "mark: 3")
                    if l.startswith("vz: setscale")]
        self.assertEqual(on_shape, ["vz: setscale " + " ".join(
            "%g" % m for m in members)])

    def test_a_speed_near_0_plays_at_a_sixteenth(self):
        # Speed 0 would read one sample over and over: a thump.
        p = control_patch()
        p.at(2, "vz-pitch-speed-in 1")
        for block, (speed, mark) in enumerate([("0", 1), ("-0.01", 2),
                                               ("0.5", 3)]):
            p.at(3 + block, "mark %d" % mark)
            p.at(3 + block, "vz-speed-in " + speed)
        r = run(p, blocks=2)
        for mark, want in ((1, "0.0625 0.0625"), (2, "-0.0625 -0.0625"),
                           (3, "0.5 0.5")):
            said = [l for l in between(r.console, "mark: %d" % mark)
                    if l.startswith("vz: speed")]
            self.assertEqual(said[0], "vz: speed " + want)


class Copy(PdTestCase):
    def test_a_copy_saved_elsewhere_finds_its_sections(self):
        # The package's folder (devuziz~, on Pd's search path) and a copy
        # of the control patch in a folder of the player's: it opens
        # without a box that could not be created and plays.
        tmp = tempfile.mkdtemp(prefix="devuziz-copy-")
        self.addCleanup(shutil.rmtree, tmp)
        package = os.path.join(tmp, "externals", "devuziz~")
        os.makedirs(package)
        for name in os.listdir(PATCHES):
            if name.endswith(".pd") and name != "VORRELINGUI.pd":
                shutil.copy(os.path.join(PATCHES, name), package)
        mine = os.path.join(tmp, "mine")
        os.makedirs(mine)
        shutil.copy(os.path.join(PATCHES, "VORRELINGUI.pd"),
                    os.path.join(mine, "my-vorrelin.pd"))
        p = Patch()
        p.obj("my-vorrelin")
        left = p.obj("r~ vorrelin-left")
        p.at(0, "vz-play-in 1")
        p.record(left, 0, "L", RATE)
        r = p.run(rate=RATE, extra_args=("-path", os.path.join(
            tmp, "externals"), "-path", mine))
        self.assertEqual(r.console, [])
        rms = math.sqrt(sum(s * s for s in r.rec["L"]) / RATE)
        self.assertGreater(rms, 0.01)


class Midi(PdTestCase):
    def clouds(self, lines):
        return [l for l in lines if l in ("vz: spray", "vz: pitchspray")]

    def test_a_held_note_plays_until_its_note_off_and_leaves_the_cloud(self):
        # Clouds every 50 ms while the note is held, none after its
        # note-off; the panel's transpose and bounds come back after each.
        held = int(300 / BLOCK_MS)
        p = control_patch()
        p.at(2, "vz-midi-interval-in 50")
        p.at(3, "mark 1")
        p.at(3, "vz-midi-note 67 64")
        p.at(3 + held, "mark 2")
        p.at(3 + held, "vz-midi-note 67 0")
        p.at(3 + 2 * held, "mark 3")
        r = run(p, blocks=2)
        playing = between(r.console, "mark: 1", "mark: 2")
        self.assertIn(len(self.clouds(playing)), (6, 7))
        self.assertEqual(self.clouds(between(r.console, "mark: 2")), [])
        note = [l for l in playing if l.startswith("vz: grist")][0]
        # the note's amplitudes and onsets within the 50 ms
        self.assertEqual(values(note)[:2], [10, 50])
        self.assertAlmostEqual(values(note)[6], 0.1 * 64 / 127, places=5)
        self.assertAlmostEqual(values(note)[7], 64 / 127, places=5)
        self.assertIn("vz: transpose %g" % 2 ** (7 / 12), playing)
        # the panel's own after the last cloud
        after = playing[len(playing) - playing[::-1].index("vz: spray"):]
        self.assertEqual(after[0], "vz: transpose 1")
        self.assertEqual(after[1], "vz: grist 10 1000 220 880 0.1 0.9 0.1 1 "
                                   "150 750")

    def test_the_channel_chosen_and_the_bend(self):
        p = control_patch()
        p.at(2, "vz-midi-channel-in 2")
        p.at(3, "mark 1")
        p.at(3, "vz-midi-note-in 60 100 1")  # another channel: nothing
        p.at(4, "mark 2")
        p.at(4, "vz-midi-bend-in 1 2")  # full bend up on channel 2
        p.at(4, "vz-midi-note-in 62 100 2")
        p.at(5, "mark 3")
        p.at(5, "vz-midi-note-in 62 0 2")
        r = run(p, blocks=2)
        self.assertEqual(between(r.console, "mark: 1", "mark: 2"), [])
        played = between(r.console, "mark: 2", "mark: 3")
        self.assertEqual(self.clouds(played), ["vz: spray"])
        self.assertIn("vz: transpose %g" % 2 ** ((2 + 2) / 12), played)


class View(PdTestCase):
    def test_the_waveform_is_drawn_anew_while_recording(self):
        # The picture and its "samples" follow the array devuziz~ reads:
        # the live buffer while LIVE records (four times a second), the
        # waveform again when LIVE is left.
        p = control_patch("vz-view-size")
        p.at(2, "vz-live-record-in 1")
        p.at(2 + int(1000 / BLOCK_MS), "vz-live-record-in 0")
        p.at(4 + int(1000 / BLOCK_MS), "vz-live-back bang")
        r = run(p, blocks=int(500 / BLOCK_MS))
        sizes = [int(l.split()[1]) for l in r.console
                 if l.startswith("vz-view-size: ")]
        live = 10 * RATE
        self.assertEqual(sizes[0], 2048)
        self.assertEqual(sizes[-1], 2048)
        self.assertGreaterEqual(sizes[1:-1].count(live), 1 + 4 + 1)
        self.assertEqual(set(sizes[1:-1]), {live})

    def test_the_head_at_0_is_inside_the_grain_view(self):
        with open(os.path.join(PATCHES, "VORRELINGUI.pd")) as f:
            text = f.read()
        for name in ("vz-grains", "vz-head"):
            coords = re.search(r"#X array %s (\d+) float \d+;\n#X coords "
                               r"(\S+) \S+ (\S+) " % name, text)
            size, low, high = (float(v) for v in coords.groups())
            # each column's middle at its point: 0 half a column in
            self.assertEqual((low, high), (-0.5, size - 0.5))


class Modulation(PdTestCase):
    def test_lfos_move_position_pitch_and_spread(self):
        seconds = 2
        p = control_patch()
        p.at(2, "vz-spread-in 0.2")
        for block, m in enumerate([
                "vz-lfo-position-rate-in 1", "vz-lfo-position-depth-in 0.1",
                "vz-lfo-position-shape-in 1", "vz-lfo-pitch-rate-in 4",
                "vz-lfo-pitch-depth-in 100", "vz-lfo-pitch-shape-in 2",
                "mark 1"]):
            p.at(3 + block, m)
        end = 10 + int(seconds * 1000 / BLOCK_MS)
        p.at(end, "mark 2")
        p.at(end, "vz-lfo-position-shape-in 0")
        p.at(end, "vz-lfo-pitch-shape-in 0")
        p.at(end + 1, "mark 3")
        p.at(end + 1, "vz-lfo-spread-depth-in 0.05")
        p.at(end + 1, "vz-lfo-spread-rate-in 4")
        p.at(end + 1, "vz-lfo-spread-shape-in 1")
        p.at(end + 300, "mark 4")
        p.at(end + 300, "vz-lfo-spread-shape-in 0")
        r = run(p, blocks=2)
        moving = between(r.console, "mark: 1", "mark: 2")
        positions = [values(l) for l in moving if l.startswith("vz: position")]
        centres = [(lo + hi) / 2 for lo, hi in positions]
        self.assertGreater(len(positions), seconds * 30)
        for lo, hi in positions:
            self.assertAlmostEqual(hi - lo, 0.2, places=5)
        self.assertGreater(max(centres), 0.095)
        self.assertLess(min(centres), -0.095)
        factors = [values(l)[0] for l in moving
                   if l.startswith("vz: transpose")]
        self.assertTrue(all(2 ** (-100 / 1200) - 1e-6 <= f <=
                            2 ** (100 / 1200) + 1e-6 for f in factors))
        self.assertGreater(len(set(factors)), seconds * 4)
        stopped = between(r.console, "mark: 2", "mark: 3")
        self.assertEqual(stopped[-2:], ["vz: transpose 1",
                                        "vz: position -0.1 0.1"])
        widths = [hi - lo for lo, hi in (values(l) for l in between(
            r.console, "mark: 3", "mark: 4") if l.startswith("vz: position"))]
        self.assertGreater(max(widths), 0.24)
        self.assertLess(min(widths), 0.16)
        self.assertEqual(between(r.console, "mark: 4")[-1],
                         "vz: position -0.1 0.1")


class FactoryPresets(PdTestCase):
    def test_the_presets_of_a_sound_play_one_and_keep_a_loaded_one(self):
        # On a shape, time-stretch and freeze-pad load the patch's own
        # sound; they play, within full scale and without a refused grain.
        for name in ("time-stretch", "freeze-pad", "scale-cloud"):
            with self.subTest(preset=name):
                p = control_patch("vz-size")
                left = p.obj("r~ vorrelin-left")
                p.at(2, "vz-play-in 1")
                p.at(3, "vz-factory " + name)
                p.record(left, 0, "L", 3 * RATE, start_block=10)
                r = run(p)
                others = [l for l in r.console
                          if not l.startswith(("vz: ", "mark: "))]
                # the organ cycle drawn for scale-cloud, the glide for the
                # others
                then = 2048 if name == "scale-cloud" else 88200
                self.assertEqual(others, ["vz-size: 2048", "vz-size: %d"
                                          % then])
                peak = max(abs(s) for s in r.rec["L"])
                rms = math.sqrt(sum(s * s for s in r.rec["L"]) /
                                len(r.rec["L"]))
                self.assertLessEqual(peak, 1.0)
                self.assertGreater(rms, 0.005)


if __name__ == "__main__":
    unittest.main()
