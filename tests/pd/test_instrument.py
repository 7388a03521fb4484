"""The control patch as an instrument, in the real Pd: presets that bring
back the sound they were saved with, from the player's own folder; a shape
after a sound plays its Hz again; a scale on a sound plays the sound's
pitch; a speed near 0 is no thump; a copy of the patch saved elsewhere
finds its sections; held MIDI notes, their channel and bend; the waveform
drawn anew while recording; the LFOs; the factory presets of a sound; a
stereo sound file in both arrays, its image and the width; the window's
shapes with their values, and skew."""

import math
import os
import re
import shutil
import struct
import tempfile
import unittest
import wave
from unittest import mock

from devuziz_model import window_shape
from pdharness import WINE, Patch, PdTestCase, f32, write_tone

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


def write_stereo(path, left, right):
    """A 16-bit stereo sound file of the two channels (lists of whole
    numbers)."""
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<hh", a, b)
                               for a, b in zip(left, right)))
    return path


def rms(samples):
    return math.sqrt(sum(s * s for s in samples) / len(samples))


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


class Stereo(PdTestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="devuziz-stereo-")
        self.addCleanup(shutil.rmtree, self.folder)

    def test_a_stereo_file_fills_both_arrays_and_keeps_its_image(self):
        # A silent left channel beside a tone on the right: at width 1
        # (pan 0.5) the left output stays silent, no crosstalk; at width 0
        # both channels' mean sounds on both sides.
        n = 22050
        tone = [int(12000 * math.sin(i * 0.05)) for i in range(n)]
        path = write_stereo(os.path.join(self.folder, "field.wav"),
                            [0] * n, tone)
        p = control_patch()
        left = p.obj("r~ vorrelin-left")
        right = p.obj("r~ vorrelin-right")
        p.at(2, "vz-load " + path)
        for m in ("vz-minpan-in 0.5", "vz-maxpan-in 0.5", "vz-play-in 1"):
            p.at(3, m)
        p.record(left, 0, "L", RATE, start_block=10)
        p.record(right, 0, "R", RATE, start_block=10)
        p.at(700, "vz-width-in 0")
        p.record(left, 0, "L0", RATE // 2, start_block=1200)
        p.keep("waveform", n)
        p.keep("waveform-right", n)
        r = run(p)
        self.assertEqual([l for l in r.console if "right" in l],
                         ["vz: right waveform-right"])
        self.assertEqual(r.rec["waveform"], [0.0] * n)
        self.assertEqual(r.rec["waveform-right"], [v / 32768 for v in tone])
        self.assertEqual(max(abs(v) for v in r.rec["L"]), 0)
        self.assertGreater(rms(r.rec["R"]), 0.01)
        self.assertGreater(rms(r.rec["L0"]), 0.005)

    def test_the_right_array_follows_the_sound_and_live(self):
        # devuziz~ keeps a right array through setbuf: a mono sound, or
        # LIVE's own (mono) buffer, takes it away first, so that recording
        # never writes into the sound's right channel. A mono file leaves
        # waveform-right one point long.
        n = 4410
        tone = [int(8000 * math.sin(i * 0.07)) for i in range(n)]
        stereo = write_stereo(os.path.join(self.folder, "s.wav"), tone,
                              tone[::-1])
        mono = write_tone(os.path.join(self.folder, "m.wav"), 2205)
        live = ["vz: right", "vz: setbuf vz-live-buffer window",
                "right-size: %d" % n]
        # (message, what follows it, whether only its end is known: a
        # sound read while LIVE is on rebuilds the DSP chain, which binds
        # LIVE's buffer again)
        steps = [("vz-load " + stereo, ["vz: right waveform-right",
                                        "right-size: %d" % n], False),
                 ("vz-load " + mono, ["vz: right", "right-size: 1"], False),
                 ("vz-wave sine", ["right-size: 1"], False),
                 ("vz-load " + stereo, ["vz: right waveform-right",
                                        "right-size: %d" % n], False),
                 ("vz-live-record 1", live, False),
                 # the way back, the take more than a second old: at once
                 ("vz-live-stored bang", ["vz: setbuf waveform window",
                                          "vz: right waveform-right",
                                          "right-size: %d" % n], False),
                 ("vz-live-record 1", live, False),
                 ("vz-load " + mono, ["vz: setbuf waveform window",
                                      "right-size: 1"], True)]
        p = control_patch()
        p.chain(["r size-right", "array size waveform-right",
                 "print right-size"])
        block = 2
        for k, (m, _, _) in enumerate(steps):
            p.at(block, "mark %d" % k)
            p.at(block, m)
            p.at(block + 5, "size-right bang")
            block += 1000 if m.startswith("vz-live") else 10
        p.at(block, "mark %d" % len(steps))
        r = run(p, blocks=block)
        said = [l for l in r.console if l.startswith(
            ("vz: right", "vz: setbuf", "right-size", "mark: "))]
        for k, (m, want, tail) in enumerate(steps):
            got = between(said, "mark: %d" % k, "mark: %d" % (k + 1))
            with self.subTest(step=k, message=m.split("/")[0]):
                self.assertEqual(got[-len(want):] if tail else got, want)
                self.assertNotIn("vz: right waveform-right",
                                 got[:-len(want)])


class WindowShapes(PdTestCase):
    def test_each_shape_at_its_value_and_skew(self):
        # A shape alone takes its default (gauss and trapezoid as the patch
        # drew them before), its box keeps its value for the next click.
        steps = [("vz-window-shape tukey 0.3", "window tukey 0.3"),
                 ("vz-window-shape gauss", "window gauss 0.143"),
                 ("vz-window-trapezoid-in 0.2", "window trapezoid 0.2"),
                 ("vz-window-pick hann", "window hann"),
                 ("vz-window-pick trapezoid", "window trapezoid 0.2"),
                 ("vz-window-pick expodec", "window expodec 60"),
                 ("vz-window-shape rexpodec 30", "window rexpodec 30"),
                 ("vz-window-pick triangle", "window triangle"),
                 ("vz-window-pick tukey", "window tukey 0.3"),
                 ("vz-skew-in 0.2", "skew 0.2"),
                 ("vz-width-in 0.5", "width 0.5")]
        p = control_patch()
        for k, (m, _) in enumerate(steps):
            p.at(2 + k, "mark %d" % k)
            p.at(2 + k, m)
        p.at(2 + len(steps), "mark end")
        p.keep("window", 1024)
        r = run(p, blocks=2)
        self.assertEqual([l for l in r.console
                          if not l.startswith(("vz: ", "mark: "))], [])
        for k, (m, want) in enumerate(steps):
            with self.subTest(message=m):
                self.assertEqual(between(r.console, "mark: %d" % k,
                                         "mark: %d" % (k + 1)
                                         if k + 1 < len(steps)
                                         else "mark: end"), ["vz: " + want])
        # what the window shows is what devuziz~ wrote
        self.assertEqual(r.rec["window"], window_shape("tukey", 1024, 0.3))

    def test_presets_keep_the_shape_its_value_skew_and_width(self):
        # Saved and recalled; an older preset file, with a shape alone and
        # no skew or width, still loads (the shape at its default); a
        # factory preset sets skew 0.5.
        folder = tempfile.mkdtemp(prefix="devuziz-presets-")
        self.addCleanup(shutil.rmtree, folder)
        with open(os.path.join(folder, "vorrelin-preset-7.txt"), "w") as f:
            f.write("vz-wave organ\nvz-window-shape gauss\n"
                    "vz-events-in 12\n")
        p = control_patch()
        p.at(1, "vz-preset-folder-in " + folder)
        for block, m in enumerate([
                "vz-window-shape tukey 0.3", "vz-skew-in 0.2",
                "vz-width-in 0.5", "vz-preset-save 3", "vz-defaults bang",
                "mark 1", "vz-preset-recall 3", "mark 2",
                "vz-preset-recall 7", "mark 3", "vz-factory scale-cloud",
                "mark 4"]):
            p.at(2 + block, m)
        r = run(p, blocks=4)
        with open(os.path.join(folder, "vorrelin-preset-3.txt")) as f:
            saved = f.read().split("\n")
        for line in ("vz-window-shape tukey 0.3", "vz-skew-in 0.2",
                     "vz-width-in 0.5"):
            self.assertIn(line, saved)
        recalled = between(r.console, "mark: 1", "mark: 2")
        for line in ("vz: window tukey 0.3", "vz: skew 0.2",
                     "vz: width 0.5"):
            self.assertIn(line, recalled)
        self.assertEqual([l for l in between(r.console, "mark: 2", "mark: 3")
                          if l.startswith(("vz: window", "vz: events"))],
                         ["vz: window gauss 0.143", "vz: events 12"])
        # a factory preset reads the window evenly again
        self.assertIn("vz: skew 0.5", between(r.console, "mark: 3",
                                              "mark: 4"))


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
