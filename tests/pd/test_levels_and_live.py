"""The control patch's levels and LIVE in the real Pd, through the patch as
a player drives it: every factory preset audible, within full scale and
without a refused grain (LIVE's with a spoken phrase played in a loop as
the input); a level that stays put from 5 to 500 grains per second; the
soft limit and the DC blocker on the master; LIVE's buffer of its own,
dry/wet and feedback that never runs away; the record button's file."""

import getpass
import math
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import unittest
import wave
from unittest import mock

from pdharness import (FILE_LOST, WINE, Patch, PdTestCase, count_wine_restart,
                       read_wav, windows_path)

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
PATCHES = os.path.join(ROOT, "patches")
RATE = 44100
WINDOW = RATE // 20  # 50 ms
PHRASE = ("A voice comes in, and comes back a moment later. Then it holds "
          "one vowel, and stays.")


def sounding_level(*channels):
    """The level of the sounding part, in dBFS: the median RMS (over the
    channels together) of the 50 ms windows above -60 dBFS."""
    levels = []
    for i in range(0, len(channels[0]) - WINDOW + 1, WINDOW):
        power = sum(sum(s * s for s in ch[i:i + WINDOW])
                    for ch in channels) / (WINDOW * len(channels))
        if power > 1e-6:
            levels.append(10 * math.log10(power))
    return statistics.median(levels) if levels else -math.inf


def silent_share(x):
    """The share of the 50 ms windows at or below -60 dBFS."""
    powers = [sum(s * s for s in x[i:i + WINDOW]) / WINDOW
              for i in range(0, len(x) - WINDOW + 1, WINDOW)]
    return sum(p <= 1e-6 for p in powers) / len(powers)


def peak(*channels):
    return max(max(abs(s) for s in ch) for ch in channels)


def control_patch(*messages):
    """The control patch, DSP left to PLAY, with its output (and LIVE's
    grains alone, s~ vz-wet) at hand; MESSAGES as (block, message)."""
    p = Patch()
    p.obj("VORRELINGUI")
    p.left = p.obj("r~ vorrelin-left")
    p.right = p.obj("r~ vorrelin-right")
    p.wet = p.obj("r~ vz-wet")
    p.dsp = False
    for block, m in messages:
        p.at(block, m)
    return p


def record_output(p, seconds, start=0.0, wet=False):
    block = int(start * RATE / 64)
    p.record(p.left, 0, "L", int(seconds * RATE), start_block=block)
    p.record(p.right, 0, "R", int(seconds * RATE), start_block=block)
    if wet:
        p.record(p.wet, 0, "W", int(seconds * RATE), start_block=block)


def run(p, **kw):
    # at RATE, which the lengths and levels here are worked out at (Pd
    # starts at 48000 Hz by itself from 0.56 on)
    return p.run(extra_args=("-path", PATCHES), rate=RATE, **kw)


def seconds(s):
    """The block at S seconds."""
    return int(s * RATE / 64)


class Phrase:
    """A phrase spoken by espeak-ng, its sounding part at -23 dBFS, as a
    16-bit WAV file in a folder of its own."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="devuziz-phrase-")
        spoken = os.path.join(self.folder, "spoken.wav")
        floats = os.path.join(self.folder, "floats.wav")
        self.path = os.path.join(self.folder, "phrase.wav")
        subprocess.run(["espeak-ng", "-s", "140", "-w", spoken, PHRASE],
                       check=True, capture_output=True)
        subprocess.run(["sox", "-V1", spoken, "-e", "floating-point", "-b",
                        "32", floats, "rate", "44100"], check=True)
        gain = 10 ** ((-23 - sounding_level(read_wav(floats)[0])) / 20)
        subprocess.run(["sox", "-V1", floats, "-b", "16", self.path, "vol",
                        "%g" % gain], check=True)
        with wave.open(self.path) as w:
            frames = w.readframes(w.getnframes())
        samples = [int.from_bytes(frames[i:i + 2], "little", signed=True)
                   / 32768 for i in range(0, len(frames), 2)]
        self.level = sounding_level(samples)
        self.length = len(samples)

    def remove(self):
        shutil.rmtree(self.folder)


class PhraseTestCase(PdTestCase):
    """Tests that share one Phrase."""

    @classmethod
    def setUpClass(cls):
        cls.phrase = Phrase()

    @classmethod
    def tearDownClass(cls):
        cls.phrase.remove()


class FactoryPresets(PhraseTestCase):
    def test_the_input_is_a_phrase_at_about_minus_23_dbfs(self):
        self.assertAlmostEqual(self.phrase.level, -23, delta=0.5)

    def test_every_factory_preset_is_audible_within_full_scale_unrefused(
            self):
        # The live presets with the phrase played in a loop as the input,
        # the others on the phrase loaded as the sound; 8 s each, after
        # one click on PLAY. live-freeze holds after 2 s: what follows
        # the freeze is measured too, and so are the grains alone
        # (s~ vz-wet), which must not come in bursts with silence between.
        for name in ("granular-delay", "live-freeze", "time-stretch",
                     "freeze-pad", "scale-cloud"):
            live = name in ("granular-delay", "live-freeze")
            with self.subTest(preset=name):
                p = control_patch(
                    (0, "vz-play-in 1"),
                    (1, ("vz-live-loop " if live else "vz-load ") +
                     self.phrase.path),
                    (2, "vz-live-source-in 1"), (3, "vz-factory " + name))
                record_output(p, 8, wet=live)
                r = run(p)
                self.assertEqual(r.console, [])
                out = r.rec["L"], r.rec["R"]
                self.assertGreater(sounding_level(*out), -30)
                self.assertLessEqual(peak(*out), 1)
                if live:
                    later = [ch[3 * RATE:] for ch in out]
                    self.assertGreater(sounding_level(*later), -30)
                    wet = r.rec["W"][RATE:]
                    self.assertGreater(sounding_level(wet[2 * RATE:]), -30)
                    # not choppy: grains all the time, not in bursts
                    self.assertLess(silent_share(wet), 0.05)

    def test_live_freeze_holds_after_two_seconds(self):
        p = control_patch((0, "vz-play-in 1"),
                          (1, "vz-live-loop " + self.phrase.path),
                          (2, "vz-live-source-in 1"), (3, "mark 0"),
                          (3, "vz-factory live-freeze"),
                          (seconds(1.9), "mark 1"), (seconds(2.1), "mark 2"))
        p.connect(p.obj("r vz"), 0, p.obj("print vz"), 0)
        p.connect(p.obj("r mark"), 0, p.obj("print mark"), 0)
        said = run(p).console
        marks = [said.index("mark: %d" % i) for i in range(3)]
        self.assertNotIn("vz: record 0", said[marks[0]:marks[1]])
        self.assertIn("vz: record 0", said[marks[1]:marks[2]])


    def test_another_preset_right_after_a_live_one_leaves_live_unrefused(
            self):
        # 0.3 s into granular-delay's take, time-stretch: LIVE goes off
        # once the take is a second old, when the clouds from before it
        # have started, so that the freeze refuses none of them.
        p = control_patch((0, "vz-play-in 1"), (1, "vz-load " +
                                                 self.phrase.path),
                          (2, "vz-live-loop " + self.phrase.path),
                          (2, "vz-live-source-in 1"),
                          (3, "vz-factory granular-delay"),
                          (3 + seconds(0.3), "vz-factory time-stretch"))
        p.connect(p.obj("r vz"), 0, p.obj("print vz"), 0)
        said = run(p, blocks=seconds(2)).console
        self.assertEqual([l for l in said if not l.startswith("vz: ")], [])
        self.assertEqual(said.count("vz: setbuf waveform window"), 1)
        back = said.index("vz: setbuf waveform window")
        self.assertEqual(said[back - 1], "vz: record 0")


class Density(PdTestCase):
    def test_the_level_stays_put_from_5_to_500_grains_per_second(self):
        # The defaults (the organ cycle, grains of 150 to 750 ms), the
        # density alone changed: the sounding part's level within 3 dB.
        # The grains' own gain (even level off) spreads it over 20 dB.
        levels = {}
        for even in (1, 0):
            for density in (5, 50, 500):
                p = control_patch((0, "vz-play-in 1"),
                                  (1, "vz-autolevel-in %d" % even),
                                  (1, "vz-density %d" % density))
                record_output(p, 8, start=2)
                r = run(p)
                self.assertEqual(r.console, [])
                levels[even, density] = sounding_level(r.rec["L"],
                                                       r.rec["R"])
        even = [levels[1, d] for d in (5, 50, 500)]
        self.assertLessEqual(max(even) - min(even), 3, levels)
        self.assertGreater(levels[0, 500] - levels[0, 5], 15, levels)

    def test_a_density_makes_events_a_horizon_and_an_interval(self):
        # D grains per second: clouds of round(D / 10) grains, one every
        # 1000 round(D / 10) / D ms, spread over as long; the box shows
        # what events and the interval make.
        p = control_patch((0, "vz-dsp-in 1"))
        p.connect(p.obj("r vz"), 0, p.obj("print vz"), 0)
        p.connect(p.obj("r vz-density-in"), 0, p.obj("print density"), 0)
        p.connect(p.obj("r vz-interval"), 0, p.obj("print interval"), 0)
        p.at(1, "mark 1")
        p.connect(p.obj("r mark"), 0, p.obj("print mark"), 0)
        for block, m in enumerate(["vz-density 40", "vz-density 5",
                                   "vz-density 250", "vz-events-in 30"]):
            p.at(2 + block, m)
        r = run(p)
        said = r.console[r.console.index("mark: 1"):]

        def after(line, *lines):
            """LINES in order, after LINE."""
            at = said.index(line)
            for l in lines:
                at = said.index(l, at + 1)

        after("interval: 100", "vz: events 4", "density: set 40")
        after("density: set 40", "interval: 200", "vz: events 1",
              "density: set 5")
        after("density: set 5", "vz: events 25", "density: set 250")
        grists = [l.split() for l in said if l.startswith("vz: grist")]
        self.assertEqual(grists[-1][3], "100")  # the horizon, as I
        self.assertEqual(said[-1], "density: set 300")  # 30 per 100 ms


class Master(PdTestCase):
    def test_more_events_at_the_defaults_neither_clip_nor_jump(self):
        # events 100 at the defaults clipped (peaks of 1.245), as loud as
        # ten times the grains make; now it sounds as 10 do, within 3 dB.
        levels = []
        for events in (10, 100):
            p = control_patch((0, "vz-play-in 1"),
                              (1, "vz-events-in %d" % events))
            record_output(p, 6, start=1)
            r = run(p)
            out = r.rec["L"], r.rec["R"]
            self.assertLessEqual(peak(*out), 1)
            levels.append(sounding_level(*out))
        self.assertLess(abs(levels[1] - levels[0]), 3, levels)

    def test_a_loaded_sound_plays_near_its_own_level(self):
        # The phrase (-23 dBFS) loaded, the defaults otherwise: the grains'
        # amplitudes (0.1 to 1) and the master (0.7) take some 7 dB off,
        # no more than 8.
        phrase = Phrase()
        self.addCleanup(phrase.remove)
        p = control_patch((0, "vz-play-in 1"), (1, "vz-load " + phrase.path))
        record_output(p, 6, start=1)
        r = run(p)
        self.assertGreater(sounding_level(r.rec["L"], r.rec["R"]),
                           phrase.level - 8)

    def test_the_soft_limit_keeps_a_dense_loud_cloud_within_full_scale(self):
        # 200 grains a cloud at the master's top, the even level off: the
        # grains add up far above full scale; the soft limit bends them
        # below it, and off lets them through.
        for limit in (1, 0):
            with self.subTest(limit=limit):
                p = control_patch((0, "vz-play-in 1"),
                                  (1, "vz-autolevel-in 0"),
                                  (1, "vz-level-in 1"),
                                  (1, "vz-events-in 200"),
                                  (1, "vz-limit-in %d" % limit))
                record_output(p, 3)
                r = run(p)
                top = peak(r.rec["L"], r.rec["R"])
                if limit:
                    self.assertLessEqual(top, 1)
                else:
                    self.assertGreater(top, 2)

    def test_a_dc_blocker_on_the_master(self):
        # A waveform of a constant: every grain is a thump of DC. What
        # reaches the output averages to nothing.
        p = control_patch((0, "vz-play-in 1"), (2, "waveform const 0.5"))
        record_output(p, 4, start=1)
        r = run(p)
        for side in "LR":
            x = r.rec[side]
            rms = math.sqrt(sum(s * s for s in x) / len(x))
            self.assertGreater(rms, 0.01)
            self.assertLess(abs(sum(x) / len(x)), 0.1 * rms)


class Live(PhraseTestCase):
    def test_the_buffer_is_its_own_and_as_long_as_it_shows(self):
        # 10 s at load; a loaded sound stays as it was through a take, a
        # DSP restart in it (which binds the object's creation arrays
        # again) included, and comes back with the way back.
        p = control_patch((0, "vz-play-in 1"),
                          (1, "vz-load " + self.phrase.path),
                          (2, "vz-live-loop " + self.phrase.path),
                          (3, "vz-live-source 1"), (4, "vz-live-record 1"),
                          (seconds(1), "pd dsp 0"), (seconds(1), "pd dsp 1"),
                          (seconds(2), "vz-info bang"),
                          (seconds(2), "test-sum bang"),
                          (seconds(2) + 1, "vz-live-stored bang"),
                          (seconds(2) + 2, "vz-info bang"),
                          (seconds(2) + 2, "test-sum bang"))
        s = p.obj("r test-sum")
        total = p.obj("array sum waveform")
        p.connect(s, 0, total, 0)
        p.connect(total, 0, p.obj("print sum"), 0)
        said = run(p).console
        heads = [l for l in said if l.startswith("record ")]
        self.assertEqual(len(heads), 2, said)
        self.assertRegex(heads[0], r"^record 1: write head at \d+ of "
                         r"441000, 0 non-finite input samples written as 0$")
        self.assertRegex(heads[1], r"^record 0: write head at \d+ of "
                         r"%d, " % self.phrase.length)
        sums = [l for l in said if l.startswith("sum: ")]
        self.assertEqual(len(sums), 2)
        self.assertEqual(sums[0], sums[1])
        self.assertNotEqual(sums[0], "sum: 0")
        self.assertEqual([l for l in said if l.startswith("error")], [])

    def test_dry_wet_mixes_the_input_into_the_output(self):
        # No clouds: at 0 the input alone comes out, at the master's level
        # (0.7); at 1 nothing of it.
        for mix, expected in ((0, self.phrase.level + 20 * math.log10(0.7)),
                              (1, None)):
            with self.subTest(mix=mix):
                p = control_patch((0, "vz-dsp-in 1"),
                                  (1, "vz-live-loop " + self.phrase.path),
                                  (2, "vz-live-source-in 1"),
                                  (2, "vz-live-mix-in %g" % mix),
                                  (3, "vz-live-record-in 1"))
                record_output(p, self.phrase.length / RATE, start=0.1)
                r = run(p)
                self.assertEqual(r.console, [])
                if expected is None:
                    self.assertLess(peak(r.rec["L"], r.rec["R"]), 1e-4)
                else:
                    # the equal-power pan of the mono input: -3 dB a side
                    self.assertAlmostEqual(
                        sounding_level(r.rec["L"], r.rec["R"]), expected,
                        delta=1)

    def test_feedback_rings_and_never_runs_away(self):
        # The granular delay at the top of the feedback, the input at full
        # level for 3 s, then silent: what goes round stays bounded, the
        # output within full scale, and it dies away.
        p = control_patch((0, "vz-play-in 1"),
                          (1, "vz-live-loop " + self.phrase.path),
                          (2, "vz-live-source-in 1"),
                          (3, "vz-factory granular-delay"),
                          (4, "vz-feedback-in 1"),
                          (seconds(3), "vz-live-level-in 0"))
        record_output(p, 12, wet=True)
        p.record(p.obj("r~ vz-live-in"), 0, "IN", 12 * RATE)
        r = run(p)
        self.assertEqual(r.console, [])
        self.assertLessEqual(peak(r.rec["L"], r.rec["R"]), 1)
        self.assertLess(peak(r.rec["IN"]), 1.5)
        # Without feedback the grains end within 0.6 s of the input's end
        # (the longest lag and grain): from then on, what sounds went round.
        ringing = sounding_level(r.rec["W"][int(3.6 * RATE):int(4.6 * RATE)])
        self.assertGreater(ringing, -45)
        self.assertLess(sounding_level(r.rec["W"][11 * RATE:]),
                        ringing - 10)


class RemoteNames(PhraseTestCase):
    def test_the_names_as_documented(self):
        # vz-play, vz-live-source, vz-live-loop, vz-live-seconds,
        # vz-live-record, vz-density and vz-factory as another patch sends
        # them, the output on vorrelin-left and -right; the controls show
        # what they were sent.
        p = control_patch((0, "vz-play 1"), (1, "vz-live-source 1"),
                          (1, "vz-live-loop " + self.phrase.path),
                          (2, "vz-live-seconds 2"), (3, "vz-density 100"),
                          (4, "vz-live-record 1"), (seconds(1), "vz-info bang"),
                          (seconds(1) + 1, "vz-factory live-freeze"))
        for name in ("vz-play-in", "vz-live-source-in", "vz-live-seconds-in",
                     "vz-live-record-in", "vz-density-in"):
            p.connect(p.obj("r " + name), 0, p.obj("print " + name), 0)
        record_output(p, 2, start=2)
        said = run(p).console
        for line in ("vz-play-in: set 1", "vz-live-source-in: set 1",
                     "vz-live-seconds-in: set 2", "vz-live-record-in: set 1",
                     "vz-density-in: set 100"):
            self.assertIn(line, said)
        heads = [l for l in said if l.startswith("record 1: ")]
        self.assertRegex(heads[0], r"^record 1: write head at \d+ of 88200,")
        self.assertEqual([l for l in said if "error" in l], [])


class Recording(PdTestCase):
    def users_folder(self):
        """The user's folder the record button writes into, made empty,
        and the prefix by which Pd names its files: a home of the test's
        own, or under Wine, the Windows user's home in this process's
        Wine prefix."""
        if WINE:
            prefix = os.environ["WINEPREFIX"]
            home = os.path.join(prefix, "drive_c", "users",
                                getpass.getuser())
            said = windows_path(home, prefix)
            environment = {}
        else:
            home = said = tempfile.mkdtemp(prefix="devuziz-home-")
            self.addCleanup(shutil.rmtree, home)
            environment = {"HOME": home}
        folder = os.path.join(home, "Documents", "Pd", "vorrelin")
        shutil.rmtree(folder, ignore_errors=True)
        return folder, said + "/Documents/Pd/vorrelin", environment

    def test_the_record_button_writes_a_wav_file_in_the_users_folder(self):
        folder, said, environment = self.users_folder()
        p = control_patch((0, "vz-play-in 1"),
                          (10, "vz-record-output-in 1"),
                          (10 + seconds(1), "vz-record-output-in 0"),
                          (20 + seconds(1), "vz-record-output-in 1"),
                          (20 + seconds(1.5), "vz-record-output-in 0"))
        with mock.patch.dict(os.environ, environment):
            r = run(p, blocks=seconds(1))
            if WINE and any(FILE_LOST.search(l) for l in r.console):
                # Wine's file layer, not the patch: the takes from the start
                # once more, counted
                count_wine_restart(["the record button's test"], "lost a take it wrote")
                shutil.rmtree(folder, ignore_errors=True)
                r = run(p, blocks=seconds(1))
        self.assertEqual(r.console, ["vorrelin: recording: %s/vorrelin-take-"
                                     "%d.wav" % (said, n) for n in (1, 2)])
        for n, length in ((1, 1), (2, 0.5)):
            path = os.path.join(folder, "vorrelin-take-%d.wav" % n)
            with wave.open(path) as w:
                self.assertEqual((w.getnchannels(), w.getsampwidth(),
                                  w.getframerate()), (2, 3, RATE))
                self.assertAlmostEqual(w.getnframes() / RATE, length,
                                       delta=0.01)
                frames = w.readframes(w.getnframes())
            self.assertTrue(any(frames))


if __name__ == "__main__":
    unittest.main()
