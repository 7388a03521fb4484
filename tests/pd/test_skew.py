"""The "skew" message in the real Pd: the first half of a new grain's
window read over that fraction of its life, the rest over the others,
sample by sample against the exact model. A ramp window shows where each
sample reads the window; a skew of 0.5 gives today's grains bit for bit;
0 and 1 skip a half; bad values are refused with one line and keep the
skew as it was."""

import unittest

from devuziz_model import ObjectScenario, f32, run_scenarios, window_shape
from pdharness import PdTestCase, ones, ramp

# At 48 kHz "grain 10" lasts 480 samples, and 750 Hz reads a 64-sample
# waveform of ones one sample per sample: the left outlet (pan 0) carries
# the window at the grain's window position, truncated.
RATE = 48000
GRAIN = "grain 10 750 1 0"
W = 960  # the ramp's middle, 480, is reached at the switch
RAMP = dict(waveform=ones(64), window=ramp(W))
HANN = dict(waveform=[f32((i % 37) / 37 - 0.5) for i in range(1000)],
            window=window_shape("hann", 1024))
CLOUD = "grist 12 40 200 900 0 1 0.2 1 5 30"
REFUSED = "error: devuziz~: skew takes a fraction from 0 to 1 (default 0.5)"


def scenario(name, arrays, messages, blocks=10, **kw):
    return ObjectScenario(name, arrays, messages, blocks, rate=RATE, **kw)


def pulses(length, at):
    signal = [0.0] * length
    for t in at:
        signal[t] = 1.0
    return signal


class Skew(PdTestCase):
    @classmethod
    def setUpClass(cls):
        grains = [(0, GRAIN), (2, GRAIN), (2, "grainpos 7 750 0.5 0.3 0.25")]
        cases = [
            # skew S, then one grain: where it reads the ramp
            scenario("s25", RAMP, [(0, "skew 0.25"), (0, GRAIN)]),
            scenario("s75", RAMP, [(0, "skew 0.75"), (0, GRAIN)]),
            scenario("s0", RAMP, [(0, "skew 0"), (0, GRAIN)]),
            scenario("s1", RAMP, [(0, "skew 1"), (0, GRAIN)]),
            # switches on a block's last sample (0.13: the 63rd) and at a
            # block's start (2/15: the 64th), and a grain written before the
            # skew changed keeps its own
            scenario("edges", RAMP, [(0, GRAIN), (0, "skew 0.1"),
                                     (3, "skew 0.13"), (3, GRAIN),
                                     (3, "skew 0.13333334"), (3, GRAIN)]),
            # 0.5 three ways: never sent, sent, and back from another
            scenario("none", HANN, [(0, CLOUD), (0, "spray")] + grains,
                     flags="-seed 5"),
            scenario("half", HANN, [(0, "skew 0.5"), (0, CLOUD),
                                    (0, "spray")] + grains, flags="-seed 5"),
            scenario("back", HANN, [(0, "skew 0.3"), (0, "skew 0.5"),
                                    (0, CLOUD), (0, "spray")] + grains,
                     flags="-seed 5"),
            # skewed clouds, single grains and trigger grains, cubic reads
            scenario("cloud", HANN, [
                (0, "skew 0.2"), (0, CLOUD), (0, "interpolate 2"),
                (0, "spray"), (3, "skew 0.9"), (3, "spray"), (4, "info"),
                (5, "skew 0"), (5, GRAIN), (6, "skew 1"),
                (6, "grainpos 3 500 1 0.5 0.5")],
                     flags="-seed 11 -trigger",
                     signals=dict(trigger=pulses(640, [3, 70, 200, 333]))),
            # refusals leave the skew as it was: the grain reads as s25's
            scenario("refusals", RAMP, [(0, "skew 0.25")] + [
                (0, m) for m in ("skew", "skew -0.1", "skew 1.5",
                                 "skew wide", "skew 1.0001")] + [
                (0, "skew $1", "sqrt(-1)", float("nan")), (0, GRAIN),
                (0, "info")]),
            # grains placed clear of the write head while recording, with
            # lives the skew changes
            scenario("live", dict(waveform=[0.0] * 4000, window=ones(64)), [
                (0, "record 1"), (0, "skew 0.05"),
                (0, "grist 12 40 200 900 0 1 0.2 1 2 8"), (0, "speed 0.5 1.5"),
                (10, "spray"), (12, "skew 0.95"), (12, "spray"),
                (16, "record 0"), (16, "spray")], 24,
                     inlet=["sig~ 1", "rpole~ 1"], signal=lambda k: k + 1.0),
        ]
        cls.cases = {s.name: s for s in cases}
        cls.result, cls.console = run_scenarios(cases, rate=RATE)

    def left(self, name):
        return self.cases[name].recorded(self.result)[0]

    def test_every_object_matches_the_model(self):
        self.assertConsole(self.result, self.console)
        for s in self.cases.values():
            with self.subTest(s.name):
                for c, samples in enumerate(s.recorded(self.result)):
                    self.assertEqual(samples, s.model.outlets[c],
                                     "channel %d" % c)

    def test_the_middle_is_reached_at_the_skew(self):
        # (case, sample of the switch, first samples' window step, samples):
        # s25's late positions, stored as floats at every block's end,
        # round down by more than 480 * 4/3's surplus, for one sample more
        for name, switch, step, length in [("s25", 120, 4, 481),
                                           ("s75", 360, 4 / 3, 480)]:
            with self.subTest(name):
                left = self.left(name)
                self.assertEqual(left[:switch],
                                 [float(int(f32(step) * j))
                                  for j in range(switch)])
                self.assertEqual([j for j, v in enumerate(left) if v >= 480],
                                 list(range(switch, length)))
                self.assertEqual(left[length:], [0.0] * (640 - length))
        self.assertEqual(self.left("s25")[120], 480.0)

    def test_skew_0_starts_at_the_middle_and_1_ends_there(self):
        self.assertEqual(self.left("s0"),
                         [480.0 + j for j in range(480)] + [0.0] * 160)
        self.assertEqual(self.left("s1"),
                         [float(j) for j in range(481)] + [0.0] * 159)

    def test_a_half_is_today_bit_for_bit(self):
        none = self.cases["none"].recorded(self.result)
        self.assertTrue(any(none[0]))
        for name in ("half", "back"):
            with self.subTest(name):
                self.assertEqual(self.cases[name].recorded(self.result), none)

    def test_refusals_are_one_line_each_and_keep_the_skew(self):
        lines = [l for l in self.result.console if "skew" in l]
        self.assertEqual(lines, [REFUSED] * 6 + ["skew 0.25", "skew 0.9"])
        self.assertEqual(self.left("refusals"), self.left("s25"))


if __name__ == "__main__":
    unittest.main()
