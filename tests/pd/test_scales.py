"""Scale clouds ("pitchspray") and their switches in the real Pd, checked
draw by draw against the C library's rand() through the exact model."""

import unittest

from devuziz_model import Generator, Scenario, f32, grist_horizon_ms, nonzero
from pdharness import Patch, PdTestCase, ones

# The rate the tests that need one ask for, their samples worked out at it
# (Pd starts at 48000 Hz by itself from 0.56 on).
RATE = 44100

WAVE = [i + 1.0 for i in range(512)]
WINDOW = [i + 1.0 for i in range(256)]
SCALE = "setscale 100 200 300 400 500"


def grist(events, minfreq=220, maxfreq=880):
    return "grist %d 50 %s %s 0.1 0.9 0.1 1 1 3" % (events, minfreq, maxfreq)


# Per object: messages before its scale cloud, and the member indices its
# grains may play (None: not checked). 40 grains make every member of a
# window of up to four come out.
CASES = {
    "noscale": (["events 600"], None),  # "scale is undefined", no draws
    "plain": ([SCALE, grist(40)], {0, 1, 2, 3}),  # never the last member
    "window": ([SCALE, grist(40), "constrain_scale 1"], {2, 3}),
    "one_inside": ([SCALE, grist(40, 250, 350), "constrain_scale -1"],
                   {0, 1, 2, 3}),
    "none_inside": (["setscale 100 200", grist(40), "constrain_scale 65536"],
                    {0}),
    "edges": ([SCALE, grist(40, 200, 400), "constrain_scale 1"], {1, 2}),
    "switched_off": ([SCALE, grist(40), "constrain_scale 1",
                      "constrain_scale 0.9"], {0, 1, 2, 3}),
    # Scanned in storage order: the window is members 1 to 4.
    "unordered": (["setscale 50 500 300 100 400 600", grist(40, 220, 450),
                   "constrain_scale 1"], {1, 2, 3}),
    "steady_deviation": ([SCALE, grist(12), "steady 1", "pitchdev 0.5"],
                         None),
    "deviation": ([SCALE, grist(12), "pitchdev 1", "pitchdev -0.1",
                   "transpose 0.7"], None),
    # pitchdev 0 switches the deviation off: one draw fewer per grain.
    "deviation_off": ([SCALE, grist(12), "pitchdev 0.5", "pitchdev 0"],
                      None),
    # Negative members play the waveform backwards.
    "negative": (["setscale -300 200 -100 400", grist(12)], {0, 1, 2}),
    # A block cannot be switched off; %f lines for the dropped grains.
    "blocks": ([SCALE, grist(10), "pitchdev 0.1", "lowblock 200",
                "lowblock 0", "lowblock -5", "highblock 350"], None),
    # Every grain prints its F, to six decimals: a step rounded once too
    # few or too many times shows there.
    "all_blocked": ([SCALE, grist(40), "steady 1", "pitchdev 0.3",
                     "highblock 1"], None),
}


class ScaleClouds(PdTestCase):
    def test_scale_clouds_draw_by_draw(self):
        # Receivers are prefixed: "window" would reach the array.
        s = Scenario(WAVE, WINDOW, receivers=tuple("c_" + n for n in CASES))
        for name, (messages, _) in CASES.items():
            s.send(0, *messages, "pitchspray", receiver="c_" + name)
        s.send(2, "pitchspray", receiver="c_steady_deviation")
        r = s.run(4096)
        s.check(self, r)
        self.assertEqual(r.console[:2], ["error: scale is undefined",
                                         "error: pitch deviation must be "
                                         "positive"])
        for name, (_, members) in CASES.items():
            written = s.models["c_" + name].written
            if members is not None:
                with self.subTest(name):
                    self.assertEqual({g["member"] for g in written}, members)
        dropped = [g["dropped"] for g in s.models["c_blocks"].written]
        self.assertTrue(any(dropped) and not all(dropped))
        self.assertTrue(any(g["increment"] < 0
                            for g in s.models["c_negative"].written))

    def test_scale_limits(self):
        big = " ".join("%g" % (100 + 0.5 * i) for i in range(8192))
        s = Scenario(WAVE, WINDOW, receivers=("d",))
        s.send(0, "setscale " + big, grist(20), "pitchspray")
        # Refused: the 8192 members stay.
        s.send(1, "setscale " + big + " 7", "setscale 100", "setscale",
               "pitchspray")
        r = s.run(2048)
        s.check(self, r)
        self.assertEqual(r.console, [
            "error: 8192 is the maximum size scale",
            "error: there must be at least 2 members in scale",
            "error: there must be at least 2 members in scale"])
        self.assertGreater(max(g["member"] for g in s.models["d"].written),
                           4000)

    def test_dropped_grain_leaves_its_slot_to_the_next(self):
        # A warm-up cloud moves the sequence on until the four grains of the
        # steady cloud pick members a, b, a, a: member b is then blocked.
        gen = Generator(size=1000)

        def members(offset):
            gen.used = offset
            picks = []
            for _ in range(4):
                for _ in range(3):
                    gen.rand()  # duration, pan, amplitude
                picks.append(int(gen.boundrand(0.0, 2.0)))
            return picks
        warm = next(w for w in range(100)
                    if sorted(members(4 * w)).count(members(4 * w)[1]) == 1)
        picks = members(4 * warm)
        scale = [200.0, 200.0, 200.0]
        scale[picks[1]] = 100.0
        p = Patch()
        p.array("waveform", ones(64))
        p.array("window", ones(64))
        d = p.devuziz()
        p.devuziz(receiver="warm")
        if warm:
            p.send(0, "events %d" % warm, "steady 1", "spray",
                   receiver="warm")
        p.send(0, "setscale %g %g %g" % tuple(scale),
               "grist 4 %s 440 440 0 0 1 1 0.01 0.01" % grist_horizon_ms(400),
               "steady 1", "lowblock 150", "pitchspray", "info")
        p.record(d, 0, "L", 512)
        r = p.run(rate=RATE)
        self.assertEqual(nonzero(r.rec["L"]), {0: 1.0, 199: 1.0, 299: 1.0})
        # Slot 1 freed at once and taken by the next grain: 3 busy slots.
        F = 44100.0 / 64 * f32(64 * 100.0 / 44100)
        self.assertEqual(r.console, [
            "lowblock: aborted grain with %f frequency" % F,
            "3 active grains", "wavename waveform", "windowname window"])

    def test_blocked_grains_into_a_pool_with_holes(self):
        # The slot search resumes after the last grain kept: a blocked grain
        # leaves its hole to the next, and the holes fill in order.
        s = Scenario(WAVE, WINDOW, receivers=("holes",))
        for slot in range(512):
            ms = 1 if slot in (3, 7, 100, 511) else 100
            s.send(0, "grain %d 440 0 0.5" % ms, receiver="holes")
        s.send(1, SCALE, grist(12), "highblock 250", "pitchspray", "info",
               receiver="holes")
        r = s.run(640)
        s.check(self, r)
        written = s.models["holes"].written
        kept = [g["slot"] for g in written if not g["dropped"]]
        self.assertEqual(kept, [3, 7, 100, 511])
        self.assertTrue(any(g["dropped"] for g in written))
        self.assertEqual(r.console[-4:], ["error: could not insert grain",
                                          "512 active grains",
                                          "wavename waveform",
                                          "windowname window"])


class Blocks(PdTestCase):
    def test_block_lines(self):
        p = Patch()
        p.array("w512", 512)
        p.array("w44100", 44100)
        p.array("window", ones(64))
        for name in ("w512", "w44100"):
            p.devuziz("%s window" % name, receiver="o_" + name)
            p.send(0, "setscale 110 220", "events 1", "lowblock 110",
                   "pitchspray", "info", receiver="o_" + name)
        # Below the low and above the high block: both lines, low first.
        p.devuziz("w44100 window", receiver="both")
        p.send(0, "setscale 700 800", "events 1", "lowblock 1000",
               "highblock 500", "pitchspray", "setscale 300 400",
               "pitchspray", "info", receiver="both")
        r = p.run()
        self.assertConsole(r, [
            "lowblock: aborted grain with 109.999996 frequency",
            "0 active grains", "wavename w512", "windowname window",
            "1 active grains", "wavename w44100", "windowname window",
            "lowblock: aborted grain with 700.000000 frequency",
            "highblock: aborted grain with 700.000000 frequency, greater "
            "than 500.000000",
            "lowblock: aborted grain with 300.000000 frequency",
            "0 active grains", "wavename w44100", "windowname window"])


if __name__ == "__main__":
    unittest.main()
