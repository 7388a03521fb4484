"""Grains started by a trigger signal (-trigger) and placed by a head
signal (-head), sample by sample in the real Pd against the exact model:
each rise from at most 0 to above 0 starts one grain at that very sample,
drawn from the object's own generator; a full pool drops them and a clock
reports the count; the head signal places every cloud and trigger grain
at its first sounding sample, wrapped as "seek" places the scan head."""

import os
import re
import unittest

from devuziz_model import (Generator, Model, ObjectScenario, grist_horizon_ms,
                           run_scenarios)
from pdharness import Patch, PdTestCase, ones, ramp

# The rate the tests that need one ask for, their samples worked out at it
# (Pd starts at 48000 Hz by itself from 0.56 on).
RATE = 44100

# waveform[i] = i: each grain's first sample shows where it reads.
WAVE = ramp(1000)
WINDOW = ones(64)
SHORT = "grist 10 30 100 2000 0 1 0.5 1 0.2 1.5"


def pulses(length, at, high=1.0, low=0.0):
    """A signal at `low` with one sample at `high` at each index of `at`."""
    signal = [low] * length
    for t in at:
        signal[t] = high
    return signal


def scenario(name, flags, messages, blocks, wave=WAVE, **signals):
    return ObjectScenario(name, dict(waveform=wave, window=WINDOW), messages,
                          blocks, flags=flags, signals=signals)


def recording(name, flags, messages, blocks, **signals):
    """An object recording [sig~ 1] -> [rpole~ 1] (sample k is k + 1) into
    a waveform of 4410 samples."""
    return ObjectScenario(name, dict(waveform=[0.0] * 4410, window=WINDOW),
                          messages, blocks, inlet=["sig~ 1", "rpole~ 1"],
                          signal=lambda k: k + 1.0, flags=flags,
                          signals=signals)


class Triggers(PdTestCase):
    def check(self, cases):
        r, console = run_scenarios(cases)
        self.assertConsole(r, console)
        for s in cases:
            with self.subTest(s.name):
                for c, samples in enumerate(s.recorded(r)):
                    self.assertEqual(samples, s.model.outlets[c],
                                     "channel %d" % c)
        return r, console

    def test_rises_start_grains_at_their_sample(self):
        # rises at the first and last sample of a block, on consecutive
        # samples, from below 0, and a signal that stays high (one rise)
        rises = [0, 5, 63, 64, 65, 130, 200, 333]
        high = pulses(640, rises)
        high[400:460] = [0.5] * 60
        high[500:502] = [-1.0, 0.25]
        cases = [
            scenario("seeded", "-trigger -seed 9", [(0, SHORT)], 10,
                     trigger=high),
            # the scan head at each grain's own sample, spread positions,
            # and no grains while muted
            scenario("scan", "-seed 4294967040 -trigger",
                     [(0, SHORT), (0, "position 0 0.1"), (0, "scan 0.5"),
                      (6, "mute 1"), (7, "mute 0")], 10, trigger=high),
            # without a seed: the generator seeded from rand() at creation,
            # while the clouds draw on from rand()
            scenario("unseeded", "-trigger",
                     [(0, SHORT), (3, "spray")], 10, trigger=high),
            # a spray cloud and trigger grains from one seed: apart
            scenario("both", "-trigger -seed 9",
                     [(0, SHORT), (0, "spray")], 10, trigger=high),
        ]
        self.check(cases)
        seeded = cases[0].model.written
        self.assertEqual([g["delay"] for g in seeded],
                         [1, 6, 64, 3, 9, 14, 17, 54])
        # the seeded trigger grains are the same whatever the clouds drew
        # (in other slots)
        def drawn(grains):
            return [{k: v for k, v in g.items() if k != "slot"}
                    for g in grains if g.get("trigger")]
        self.assertEqual(drawn(cases[3].model.written), drawn(seeded))

    def test_a_full_pool_drops_trigger_grains_and_a_clock_counts_them(self):
        # 4 slots of grains 2 s long; 10 rises, then 3 after the report
        rises = list(range(10, 200, 19)) + [50000, 50100, 50200]
        long = "grist 1 1 440 440 0.5 0.5 1 1 2000 2000"
        cases = [scenario("full", "-trigger -grains 4 -seed 2 -channels 1",
                          [(0, long)], 1600, trigger=pulses(102400, rises))]
        r, console = self.check(cases)
        self.assertEqual(console, [
            "error: devuziz~: trigger: 6 grains dropped, the pool was full",
            "error: devuziz~: trigger: 3 grains dropped, the pool was full"])

    def test_the_head_signal_places_every_grain(self):
        # the head steps through the table, wraps (1.25, -0.25), and scan
        # and seek change nothing
        head = []
        for v in (0.1, 0.5, 1.25, -0.25, 0.9):
            head += [v] * 200
        clouds = [(0, SHORT), (0, "scan 3"), (0, "seek 0.7"), (0, "spray"),
                  (6, "position -0.1 0.1"), (6, "spray")]
        cases = [
            scenario("cloud", "-head -seed 5", clouds, 16, head=head),
            # trigger and head together: each trigger grain at the head of
            # its own sample
            scenario("scrub", "-trigger -head -seed 5",
                     [(0, SHORT), (0, "position 0 0.05")], 16,
                     trigger=pulses(1024, range(3, 1000, 37)), head=head),
        ]
        self.check(cases)

    def test_speeds_lags_and_the_write_head(self):
        # trigger grains draw speed and lag as spray grains do; while
        # recording they, and the cloud grains waiting for the head signal
        # when it begins, start clear of the write head (the head signal
        # changes nothing then), or are refused and counted
        own = "speed 0.5 2"
        pulses_ = pulses(2048, range(7, 2000, 61))
        head = [0.3] * 2048
        short = "grist 8 %s 100 100 0 1 1 1 1 2" % grist_horizon_ms(1500)
        cases = [
            scenario("lag", "-trigger -seed 4",
                     [(0, SHORT), (0, own), (0, "lag 1 3")], 700,
                     trigger=pulses_),
            recording("live", "-trigger -head -seed 5",
                      [(0, short), (0, "speed 1 1"), (0, "lag 10 20"),
                       (0, "spray"), (2, "record 1"), (20, "record 0")], 700,
                      trigger=pulses_, head=head),
            # grains 30 times too fast for a safe start: refused
            recording("refused", "-trigger -seed 6 -channels 1",
                      [(0, "record 1"), (0, "speed 30 30"),
                       (0, "grist 1 1 440 440 0 0 1 1 90 90")], 700,
                      trigger=pulses(2048, (5, 70, 700))),
        ]
        r, console = self.check(cases)
        # the report of each object's clock, after 1 s: the first trigger
        # grain of the take finds nothing recorded yet
        self.assertEqual(console, [
            "error: devuziz~: 1 grain of the inlets refused: no start "
            "kept it clear of the write head",
            "error: devuziz~: 3 grains of the inlets refused: no start "
            "kept them clear of the write head"])

    def test_a_head_that_is_not_a_number_counts_as_0(self):
        p = Patch()
        p.array("waveform", WAVE)
        p.array("window", WINDOW)
        d = p.devuziz("waveform window -head -seed 1")
        sig = p.obj("sig~ 0")
        nan = p.obj("expr~ sqrt($v1 - 1)")
        p.connect(sig, 0, nan, 0)
        p.connect(nan, 0, d, 1)
        p.send(0, SHORT, "position 0.25 0.5", "spray")
        p.record(d, 0, "L", 1280)
        p.record(d, 1, "R", 1280)
        r = p.run(rate=RATE)
        m = Model(dict(waveform=WAVE, window=WINDOW), generator=Generator(),
                  seed=1, head=True)
        m.head_signal = [float("nan")] * 1280
        for message in (SHORT, "position 0.25 0.5", "spray"):
            m.message(message)
        m.run(20)
        self.assertConsole(r, [])
        self.assertEqual((r.rec["L"], r.rec["R"]), (m.left, m.right))


ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


class Examples(PdTestCase):
    def scrub(self, path, receiver, wave, window, first=()):
        """Opens a patch with a phasor scrub headless: after 290 ms its
        object has grains sounding (about 6 started)."""
        p = Patch()
        p.send(1, *first, receiver=receiver)
        p.send(200, "info", receiver=receiver)
        r = p.run(extra_args=("-open", path))
        active = re.fullmatch(r"(\d+) active grains", r.console[0])
        self.assertTrue(active and int(active.group(1)) > 0, r.console)
        self.assertEqual(r.console[1:], [
            "wavename " + wave, "windowname " + window,
            "cloud speeds 1 to 1, in place of minfreq and maxfreq"])

    def test_the_phasor_scrub_example_plays(self):
        self.scrub(os.path.join(ROOT, "examples", "phasor-scrub.pd"),
                   "scrub", "scrub-wave", "scrub-window")

    def test_the_help_patchs_phasor_scrub_plays(self):
        self.scrub(os.path.join(ROOT, "patches", "devuziz~-help.pd"),
                   "help-triggers", "help-wave", "help-window", ["mute 0"])


if __name__ == "__main__":
    unittest.main()
