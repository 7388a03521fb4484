"""The "grain" message: what it writes, every refusal with its console
text, and the slot search filling the pool."""

import math
import unittest

from devuziz_model import ObjectScenario as Scenario, f32, next_f32, run_scenarios
from pdharness import SQRT_MINUS_ONE, Patch, PdTestCase, ones, ramp

# The rate the tests that need one ask for, their samples worked out at it
# (Pd starts at 48000 Hz by itself from 0.56 on).
RATE = 44100

# The longest duration in whole ms whose sample count fits 32 bits at
# 44100 Hz, and the next one a message can carry (32-bit floats).
LONGEST_MS = 48695772
TOO_LONG_MS = next_f32(float(LONGEST_MS), math.inf)
assert (0.001 * 44100) * LONGEST_MS < 2 ** 31 <= (0.001 * 44100) * TOO_LONG_MS

NAN, INF = "sqrt(-1)", "pow(10, 39)"

# (message, or (message with $1, expr giving $1), console lines)
REFUSED = [
    ("grain 1 440 1", ["error: grain takes 4 arguments, not 3",
                       "duration frequency amplitude pan"]),
    ("grain", ["error: grain takes 4 arguments, not 0",
               "duration frequency amplitude pan"]),
    ("grain 0.5 440 1 0", ["error: illegal duration:0.000000"]),
    ("grain -0.5 440 1 0", ["error: illegal duration:0.000000"]),
    ("grain -3 440 1 0", ["error: illegal duration:-3.000000"]),
    ("grain foo 440 1 0", ["error: illegal duration:0.000000"]),
    ("grain %d 440 1 0" % TOO_LONG_MS,
     ["error: illegal duration:%f" % TOO_LONG_MS]),
    (("grain $1 440 1 0", INF), ["error: illegal duration:inf"]),
    (("grain $1 440 1 0", NAN), ["error: illegal duration:" + SQRT_MINUS_ONE]),
    # the duration is tested first, then frequency, pan, amplitude
    ("grain 0 0 1 5", ["error: illegal duration:0.000000"]),
    ("grain 1 0 1 5", ["error: illegal frequency:0.000000"]),
    ("grain 1 -440 1 0", ["error: illegal frequency:-440.000000"]),
    (("grain 1 $1 1 0", INF), ["error: illegal frequency:inf"]),
    (("grain 1 $1 1 0", NAN), ["error: illegal frequency:" + SQRT_MINUS_ONE]),
    ("grain 1 440 1 -0.1", ["error: illegal pan:-0.100000"]),
    ("grain 1 440 1 %r" % next_f32(1.0, 2.0), ["error: illegal pan:1.000000"]),
    ("grain 1 440 1 1.0001", ["error: illegal pan:1.000100"]),
    (("grain 1 440 1 $1", NAN), ["error: illegal pan:" + SQRT_MINUS_ONE]),
    (("grain 1 440 $1 7", INF), ["error: illegal pan:7.000000"]),
    (("grain 1 440 $1 0", INF), ["error: illegal amplitude:inf"]),
    (("grain 1 440 $1 0", "-pow(10, 39)"), ["error: illegal amplitude:-inf"]),
    (("grain 1 440 $1 0", NAN), ["error: illegal amplitude:" + SQRT_MINUS_ONE]),
]

ACCEPTED = ["grain 1 440 1 0", "grain 1 440 1 1", "grain 1 440 0 0.5",
            "grain 1 440 -2 0.5", "grain 1 440 1 0 7",
            "grain %d 440 1 0" % LONGEST_MS]

UNBOUND = "error: devuziz~: grain: no grains while the tables are not bound"


class GrainMessage(PdTestCase):
    def test_refusals_and_acceptances(self):
        p = Patch()
        p.dsp = False
        p.array("waveform", ones(64))
        p.array("window", ones(64))
        p.array("other", ones(64))
        p.devuziz()
        expected = []
        # before the first DSP start no table is bound
        p.send(0, "grain 1 440 1 0", "info")
        expected += [UNBOUND, "0 active grains", "wavename waveform",
                     "windowname window"]
        p.at(0, "pd dsp 1")
        for message, lines in REFUSED:
            if isinstance(message, tuple):
                p.send_computed(1, *message)
            else:
                p.send(1, message)
            expected += lines
        p.send(1, *ACCEPTED)
        p.send(1, "info")
        expected += ["%d active grains" % len(ACCEPTED), "wavename waveform",
                     "windowname window"]
        # a "setbuf" that leaves a table unbound refuses grains until the
        # tables are bound again
        p.send(1, "setbuf other", "grain 1 440 1 0", "setbuf waveform window",
               "grain 1 440 1 0", "info")
        expected += [UNBOUND, "%d active grains" % (len(ACCEPTED) + 1),
                     "wavename waveform", "windowname window"]
        r = p.run(rate=RATE)
        self.assertConsole(r, expected)

    def test_what_a_grain_writes(self):
        cases = [
            Scenario("written", dict(waveform=[1.0 + i for i in range(64)],
                                     window=ones(64)),
                     [(0, "grain 100 440 0.5 0.5")], 70),
            Scenario("ramp-window", dict(waveform=ones(64), window=ramp(64)),
                     [(0, "grain 100 440 1 0")], 70),
        ]
        r, console = run_scenarios(cases)
        self.assertConsole(r, console)
        for s in cases:
            with self.subTest(s.name):
                left, right = s.recorded(r)
                self.assertEqual(left, s.model.left)
                self.assertEqual(right, s.model.right)
        left, right = cases[0].recorded(r)
        # 100 ms are 4410 samples, equal gains of cos(pi/4)
        self.assertEqual(sum(1 for v in left if v), 4410)
        self.assertEqual(left, right)
        self.assertEqual(left[0], f32(0.5 * f32(0.70710677)))
        # the waveform step: 64 * 440 / 44100 positions per sample
        step = f32(64 * 440 / 44100)
        expected = [0.0] * 64
        p = 0.0
        for j in range(64):
            expected[j] = f32(f32(0.5 * f32(0.70710677)) * (1 + int(p)))
            p = (p + step) % 64
        self.assertEqual(left[:64], expected)

    def test_the_pool_fills_in_slot_order(self):
        # Slot order shows in 32-bit rounding: 1e8 in slot 1 swallows a
        # small amplitude in slot 0, and -1e8 in slot 2 cancels it again.
        fill = (["grain 1 440 1000 0", "grain 50 440 1e8 0",
                 "grain 50 440 -1e8 0", "grain 1 440 0 0"]
                + ["grain 50 440 1 0"] * 508)
        s = Scenario("pool", dict(waveform=ones(64), window=ones(64)),
                     [(0, t) for t in fill + ["grain 50 440 1 0", "info"]]
                     + [(1, t) for t in ["grain 50 440 2 0",
                                         "grain 50 440 5 0",
                                         "grain 50 440 1 0", "info"]], 3)
        r, console = run_scenarios([s])
        full = ["error: could not insert grain", "512 active grains",
                "wavename pool-waveform", "windowname pool-window"]
        self.assertEqual(console, 2 * full)
        self.assertConsole(r, console)
        left, right = s.recorded(r)
        self.assertEqual((left, right), (s.model.left, s.model.right))
        self.assertEqual(left[:44], [1508.0] * 44)
        self.assertEqual(left[44:64], [508.0] * 20)
        # slot 0 takes amplitude 2 (swallowed), slot 3 amplitude 5
        self.assertEqual(left[64:], [513.0] * 128)


if __name__ == "__main__":
    unittest.main()
