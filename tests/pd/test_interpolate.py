"""The read rules chosen by "interpolate": its refusals, and linear and
cubic reads through ramp tables sample by sample, across the waveform's
wrap and the window's held ends, against the exact model."""

import unittest

from devuziz_model import ObjectScenario, run_scenarios
from pdharness import Patch, PdTestCase, ones, ramp

REFUSED = "error: devuziz~: interpolate takes 0 (truncated), 1 (linear), " \
          "2 (cubic) or 3 (band-limited)"
# A quarter of a table sample per output sample on 8 samples.
QUARTER_8 = 1378.125


class Interpolate(PdTestCase):
    def test_refusals(self):
        p = Patch()
        p.array("waveform", ones(8))
        p.array("window", ones(8))
        p.devuziz()
        bad = ["interpolate", "interpolate 4", "interpolate -1",
               "interpolate 0.5", "interpolate foo", "interpolate 1e30"]
        p.send(0, *bad)
        p.send_computed(0, "interpolate $1", "sqrt(-1)")
        p.send_computed(0, "interpolate $1", "pow(10, 39)")
        self.assertConsole(p.run(), [REFUSED] * 8)

    @classmethod
    def setUpClass(cls):
        wave8 = dict(waveform=ramp(8), window=ones(64))
        window4 = dict(waveform=ones(8), window=ramp(4))
        grain = "grain 1 %r 1 0" % QUARTER_8
        cases = [
            ("linear", wave8, ["interpolate 1", grain]),
            ("cubic", wave8, ["interpolate 2", grain]),
            ("truncated", wave8, [grain]),
            # a refused value keeps the mode set before it
            ("kept", wave8, ["interpolate 1", "interpolate 5", grain]),
            # the window, 4 samples over 44: its last sample is held
            ("window-linear", window4, ["interpolate 1", grain]),
            ("window-cubic", window4, ["interpolate 2", grain]),
        ]
        messages = {n: [(0, m) for m in ms] for n, _, ms in cases}
        # back to truncated: the classic read, bit for bit
        messages["back"] = [(0, "interpolate 2"), (0, grain),
                            (1, "interpolate 0"), (1, grain)]
        arrays = {n: a for n, a, _ in cases}
        arrays["back"] = wave8
        cls.scenarios = {n: ObjectScenario(n, arrays[n], messages[n], 3)
                         for n in messages}
        cls.result, cls.console = run_scenarios(list(cls.scenarios.values()))

    def left(self, name):
        return self.scenarios[name].recorded(self.result)[0]

    def test_every_case_matches_the_model(self):
        self.assertConsole(self.result, self.console)
        for name, s in self.scenarios.items():
            with self.subTest(name):
                self.assertEqual(s.recorded(self.result),
                                 (s.model.left, s.model.right))

    def test_linear_reads_between_neighbours_and_wraps(self):
        left = self.left("linear")
        # 0, 0.25, ... up to 7: the position itself
        self.assertEqual(left[:29], [j / 4 for j in range(29)])
        # from 7 to 8 the read goes from the last sample back to sample 0
        self.assertEqual(left[28:33], [7.0, 5.25, 3.5, 1.75, 0.0])
        self.assertEqual(left[33:44], [0.25 * j for j in range(1, 12)])
        self.assertEqual(self.left("kept"), left)

    def test_cubic_is_exact_on_a_ramp_away_from_the_wrap(self):
        left = self.left("cubic")
        # Lagrange through four points of a line is the line
        self.assertEqual(left[4:25], [j / 4 for j in range(4, 25)])
        # next to the wrap it bends: not the line, not the linear read
        near = left[25:36]
        self.assertNotEqual(near, [j / 4 for j in range(25, 36)])
        self.assertNotEqual(near, self.left("linear")[25:36])

    def test_the_window_holds_its_ends(self):
        # The window moves 4/44 of a sample per sample: from sample 34 on
        # it lies past its last sample, 3, which is held (a periodic read
        # would fall towards sample 0's value, 0).
        linear = self.left("window-linear")[:44]
        self.assertEqual(set(linear[34:]), {3.0})
        # the cubic curve through 2, 3, 3, 3 rises a little above 3
        cubic = self.left("window-cubic")[:44]
        self.assertTrue(all(3 <= v < 3.1 for v in cubic[34:]), cubic[34:])
        self.assertGreater(max(cubic[34:]), 3)

    def test_back_to_truncated_is_the_classic_read(self):
        back = self.left("back")
        self.assertEqual(back[64:108], self.left("truncated")[:44])


if __name__ == "__main__":
    unittest.main()
