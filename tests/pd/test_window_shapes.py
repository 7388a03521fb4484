"""The "window" message in the real Pd: each shape's values in the array
the object reads, the refusals (which leave the array as it was), which
array is filled after "setbuf" and a DSP restart, and grains that read the
new shape from the next block."""

import math
import unittest

from devuziz_model import (ObjectScenario, WINDOW_SHAPE_NAMES, f32,
                           run_scenarios, window_shape)
from pdharness import Patch, PdTestCase, ones, ramp

# (shape, parameter or None, array length)
SHAPES = [
    ("hann", None, 1024), ("hann", None, 1), ("hann", None, 2),
    ("hann", None, 65536),
    ("tukey", None, 1000), ("tukey", 0, 64), ("tukey", 1, 1024),
    ("tukey", 0.3, 999),
    ("gauss", None, 2047), ("gauss", 0.05, 777), ("gauss", 1, 100),
    ("trapezoid", None, 1024), ("trapezoid", 0, 16), ("trapezoid", 0.5, 1023),
    ("trapezoid", 0.1, 513), ("triangle", None, 1023),
    ("expodec", None, 2048), ("expodec", 6, 100), ("expodec", 96.5, 31),
    ("rexpodec", None, 2048), ("rexpodec", 96.5, 31),
]


def case_name(shape, parameter, n):
    return "%s-%s-%d" % (shape, "default" if parameter is None
                         else str(parameter).replace(".", "_"), n)


def message(shape, parameter):
    return "window " + shape + ("" if parameter is None else " %r" % parameter)


def refused(text):
    return "error: devuziz~: " + text


class Shapes(PdTestCase):
    """Every case in one run: an object per case, its window array first
    filled with 7s, then "window" before the first block."""

    @classmethod
    def setUpClass(cls):
        p = Patch()
        p.array("wave", ones(64))
        for shape, parameter, n in SHAPES:
            name = case_name(shape, parameter, n)
            p.array(name, [7.0] * n)
            p.devuziz("wave " + name, receiver="to-" + name)
            p.send(0, message(shape, parameter), receiver="to-" + name)
            p.keep(name, n)
        cls.result = p.run()
        cls.got = {case_name(*c): cls.result.rec[case_name(*c)]
                   for c in SHAPES}

    def shape(self, shape, parameter, n):
        return self.got[case_name(shape, parameter, n)]

    def test_every_shape_as_its_formula(self):
        self.assertConsole(self.result, [])
        for shape, parameter, n in SHAPES:
            with self.subTest(shape=shape, parameter=parameter, n=n):
                self.assertEqual(self.shape(shape, parameter, n),
                                 window_shape(shape, n, parameter))

    def test_symmetric_shapes_mirror_exactly(self):
        for shape, parameter, n in SHAPES:
            if shape in ("expodec", "rexpodec"):
                continue
            with self.subTest(shape=shape, parameter=parameter, n=n):
                w = self.shape(shape, parameter, n)
                self.assertEqual(w, w[::-1])

    def test_the_shapes_ends_and_middles(self):
        hann = self.shape("hann", None, 1024)
        self.assertEqual((hann[0], hann[-1]), (0.0, 0.0))
        self.assertEqual(self.shape("hann", None, 1), [1.0])
        self.assertEqual(self.shape("hann", None, 2), [0.0, 0.0])
        self.assertEqual(self.shape("hann", None, 65536)[:2],
                         [0.0, f32(math.sin(math.pi / 65535) * math.sin(math.pi / 65535))])
        self.assertEqual(self.shape("triangle", None, 1023)[511], 1.0)
        self.assertEqual(self.shape("triangle", None, 1023)[:3],
                         [0.0, f32(1 / 511), f32(2 / 511)])
        # tukey: flat between ramps over 0.15 of the length each side
        tukey = self.shape("tukey", 0.3, 999)
        flat = [i for i, v in enumerate(tukey) if v == 1.0]
        self.assertEqual((flat[0], flat[-1]), (150, 848))  # 0.15 * 998 = 149.7
        # gauss: one standard deviation from the middle, exp(-1/2)
        gauss = self.shape("gauss", 1, 100)  # sd 1 = 99 points
        middle = self.shape("gauss", None, 2047)[1023]
        self.assertEqual(middle, 1.0)
        self.assertAlmostEqual(gauss[0], math.exp(-0.125), places=6)
        # expodec: 0 dB at its first point, the decay at its last
        expodec = self.shape("expodec", 96.5, 31)
        self.assertEqual((expodec[0], expodec[-1]),
                         (1.0, f32(10 ** (-96.5 / 20))))
        self.assertEqual(self.shape("expodec", None, 2048)[-1], f32(0.001))
        self.assertTrue(all(a > b for a, b in zip(expodec, expodec[1:])))

    def test_shapes_that_are_other_shapes(self):
        self.assertEqual(self.shape("tukey", 1, 1024),
                         self.shape("hann", None, 1024))
        self.assertEqual(self.shape("tukey", 0, 64), ones(64))
        self.assertEqual(self.shape("trapezoid", 0, 16), ones(16))
        self.assertEqual(self.shape("trapezoid", 0.5, 1023),
                         self.shape("triangle", None, 1023))
        self.assertEqual(self.shape("rexpodec", 96.5, 31),
                         self.shape("expodec", 96.5, 31)[::-1])
        self.assertEqual(self.shape("rexpodec", None, 2048),
                         self.shape("expodec", None, 2048)[::-1])


class Refusals(PdTestCase):
    TAKES = "window %s takes %s (default %s)"
    # (message, the one line it gives)
    CASES = [
        ("window", "window takes a shape: " + WINDOW_SHAPE_NAMES),
        ("window 3", "window takes a shape: " + WINDOW_SHAPE_NAMES),
        ("window hanning", "window: no shape hanning (the shapes: %s)"
         % WINDOW_SHAPE_NAMES),
        ("window hann 2", "window hann takes no parameter"),
        ("window triangle 0.5", "window triangle takes no parameter"),
        ("window tukey 1.5", TAKES % ("tukey", "a ratio from 0 to 1", "0.5")),
        ("window tukey -0.1", TAKES % ("tukey", "a ratio from 0 to 1", "0.5")),
        ("window tukey wide", TAKES % ("tukey", "a ratio from 0 to 1",
                                       "0.5")),
        ("window tukey 0.5 0.5", TAKES % ("tukey", "a ratio from 0 to 1",
                                          "0.5")),
        ("window gauss 0", TAKES % ("gauss", "a width (the standard "
                                    "deviation) above 0, up to 1", "0.125")),
        ("window gauss 1.5", TAKES % ("gauss", "a width (the standard "
                                      "deviation) above 0, up to 1",
                                      "0.125")),
        ("window trapezoid 0.6", TAKES % ("trapezoid", "a ramp fraction "
                                          "from 0 to 0.5", "0.25")),
        ("window expodec 0", TAKES % ("expodec", "a decay in dB above 0",
                                      "60")),
        ("window rexpodec -6", TAKES % ("rexpodec", "a decay in dB above 0",
                                        "60")),
        ("window expodec 1e39", TAKES % ("expodec", "a decay in dB above 0",
                                         "60")),
    ]

    def test_each_refusal_is_one_line_and_keeps_the_array(self):
        p = Patch()
        p.array("wave", ones(64))
        p.array("win", ramp(100))
        p.devuziz("wave win")
        p.send(0, *(m for m, _ in self.CASES))
        # not a number, from [expr]
        p.send_computed(0, "window gauss $1", "sqrt(-1)")
        p.keep("win", 100)
        r = p.run()
        gauss = self.TAKES % ("gauss", "a width (the standard deviation) "
                              "above 0, up to 1", "0.125")
        self.assertConsole(r, [refused(line) for _, line in self.CASES]
                           + [refused(gauss)])
        self.assertEqual(r.rec["win"], ramp(100))

    def test_without_a_window_array(self):
        p = Patch()
        p.array("wave", ones(64))
        p.array("win", ramp(100))
        p.devuziz("wave nowin", receiver="a")
        p.send(0, "window hann", receiver="a")
        p.devuziz("wave win", receiver="b")
        p.send(0, "setbuf wave", "window hann", receiver="b")
        p.keep("win", 100)
        r = p.run()
        self.assertConsole(r, [
            refused("nowin: no such array"), "You need some valid buffers",
            refused("window: nowin: no such array"),
            refused("window: no window array bound")])
        self.assertEqual(r.rec["win"], ramp(100))


class WhichArray(PdTestCase):
    def test_the_array_bound_last(self):
        """Before the first DSP start the creation name; after "setbuf"
        its window until the next DSP start, then the creation name
        again."""
        p = Patch()
        p.dsp = False
        p.array("wave", ones(64))
        for name in ("win-a", "win-b", "win-c"):
            p.array(name, ramp(50))
        p.devuziz("wave win-a")
        p.send(0, "window hann")
        p.at(0, "pd dsp 1")
        p.send(1, "setbuf wave win-b", "window triangle")
        p.at(2, "pd dsp 0")
        p.at(2, "pd dsp 1")
        p.send(2, "window expodec")
        for name in ("win-a", "win-b", "win-c"):
            p.keep(name, 50)
        r = p.run()
        self.assertConsole(r, [])
        self.assertEqual(r.rec["win-a"], window_shape("expodec", 50))
        self.assertEqual(r.rec["win-b"], window_shape("triangle", 50))
        self.assertEqual(r.rec["win-c"], ramp(50))


class Grains(PdTestCase):
    """Grains read the array the message wrote, from the next block, each
    against the exact model."""

    @classmethod
    def setUpClass(cls):
        # 10 ms is 441 samples: one window point a sample
        grain = "grain 10 689.0625 1 0"
        arrays = dict(waveform=ones(64), window=ramp(441))
        scenarios = [
            ObjectScenario("before", arrays,
                           [(0, "window hann"), (0, grain)], 8),
            # the shape changes under a sounding grain, and once more in
            # the same block: the last one is read
            ObjectScenario("during", arrays,
                           [(0, grain), (3, "window expodec"),
                            (5, "window tukey 0.5"), (5, "window gauss")], 8),
            ObjectScenario("refused", arrays,
                           [(0, grain), (3, "window gauss 2")], 8),
        ]
        cls.scenarios = {s.name: s for s in scenarios}
        cls.result, cls.console = run_scenarios(scenarios)

    def left(self, name):
        return self.scenarios[name].recorded(self.result)[0]

    def test_every_scenario_matches_the_model(self):
        for s in self.scenarios.values():
            s.check(self, self.result)
        self.assertConsole(self.result, self.console)

    def test_the_grains_read_each_shape_from_the_next_block(self):
        self.assertEqual(self.left("before")[:441], window_shape("hann", 441))
        during = self.left("during")
        self.assertEqual(during[:192], ramp(192))
        self.assertEqual(during[192:320],
                         window_shape("expodec", 441)[192:320])
        self.assertEqual(during[320:441], window_shape("gauss", 441)[320:])
        self.assertEqual(self.left("refused")[:441], ramp(441))


if __name__ == "__main__":
    unittest.main()
