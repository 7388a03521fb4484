"""Creation flags: any number of outlets on a line or a ring, Pd's
multichannel signals (-mc), the pool size (-grains), and the refusal of
unknown flags and bad values."""

import math
import os
import shutil
import tempfile
import unittest

import pdharness
from devuziz_model import (PAN_ANGLE, ObjectScenario, f32, grist_horizon_ms,
                           pan_gains, run_scenarios, speaker_pair)
from pdharness import Patch, PdTestCase, ones, ramp

MULTICHANNEL = pdharness.pd_version() >= (0, 54)

# Single grains across the pan range, then clouds: all pan the same way.
# "grist" keeps minpan from below 0 and maxpan from above 1, not the other
# bound: the last two clouds pan in [1, 2] and [-1, 0].
PANS = [0, 0.1, 0.25, 0.5, 0.6, 0.875, 0.9375, 1]
MESSAGES = ([(0, "grain 3 440 1 %r" % pan) for pan in PANS]
            + [(2, "grist 20 5 220 880 0 1 0.1 1 2 4"), (2, "spray"),
               (4, "grist 10 5 220 880 2 1 0.1 1 2 4"), (4, "spray"),
               (5, "grist 10 5 220 880 0 -1 0.1 1 2 4"), (5, "spray")])


def scenario(name, flags, messages=MESSAGES, blocks=8):
    return ObjectScenario(name, dict(waveform=ramp(64), window=ones(64)),
                          messages, blocks, flags=flags)


class Speakers(PdTestCase):
    def check_outlets(self, cases):
        r, console = run_scenarios(cases)
        self.assertConsole(r, console)
        for s in cases:
            with self.subTest(s.name):
                recorded = s.recorded(r)
                self.assertEqual(len(recorded), s.channels)
                for c, samples in enumerate(recorded):
                    self.assertEqual(samples, s.model.outlets[c],
                                     "channel %d" % c)
        return r

    def test_lines_and_rings_of_outlets(self):
        flags = ["-channels 2", "-channels 1", "-channels 3", "-channels 8",
                 "-ring -channels 8", "-channels 2 -ring", "-channels 64"]
        self.check_outlets([scenario("s%d" % i, f)
                            for i, f in enumerate(flags)])

    @unittest.skipUnless(MULTICHANNEL, "Pd before 0.54 has no multichannel "
                         "signals")
    def test_one_multichannel_outlet(self):
        self.check_outlets([scenario("mc8", "-channels 8 -mc"),
                            scenario("mcring", "-mc -ring -channels 3"),
                            scenario("mc1", "-channels 1 -mc")])

    def test_the_pan_law(self):
        # -channels 2 is the stereo object, pan for pan
        for pan in PANS:
            self.assertEqual(speaker_pair(f32(pan), 2), (0, 1) + pan_gains(pan))
        # a line of eight: pan 1 at the last pair's end, 0.5 between 3 and 4
        self.assertEqual(speaker_pair(1.0, 8)[:2], (6, 7))
        self.assertEqual(speaker_pair(0.5, 8)[:2], (3, 4))
        # a ring of eight: 0 and 1 both the first outlet, 15/16 between the
        # last and the first
        self.assertEqual(speaker_pair(0.0, 8, True)[:3], (0, 1, 1.0))
        self.assertEqual(speaker_pair(1.0, 8, True)[:3], (0, 1, 1.0))
        self.assertEqual(speaker_pair(0.9375, 8, True)[:2], (7, 0))
        # mono: gain 1 whatever the pan
        self.assertEqual(speaker_pair(0.3, 1), (0, 1, 1.0, 0.0))

    def test_single_grains_sound_where_the_law_puts_them(self):
        # the model and the object agree above; here the samples themselves
        # say it: 15/16 of a ring of eight is halfway from the last outlet
        # to the first
        s = ObjectScenario("ring", dict(waveform=ones(64), window=ones(64)),
                           [(0, "grain 1 440 1 0.9375")], 1,
                           flags="-ring -channels 8")
        r = self.check_outlets([s])
        self.assertEqual([o[0] for o in s.recorded(r)],
                         [f32(math.sin(0.5 * PAN_ANGLE))] + [0.0] * 6
                         + [f32(math.cos(0.5 * PAN_ANGLE))])


class PoolSize(PdTestCase):
    def test_a_small_pool_refuses_as_the_full_default_does(self):
        s = scenario("small", "-grains 3",
                     [(0, "grain 50 440 1 0.5")] * 4 + [(0, "info"),
                                                        (0, "spray"),
                                                        (0, "info")], 3)
        r, console = run_scenarios([s])
        self.assertEqual(console, [
            "error: could not insert grain", "3 active grains",
            "wavename small-waveform", "windowname small-window",
            "error: could not insert grain", "3 active grains",
            "wavename small-waveform", "windowname small-window"])
        self.assertConsole(r, console)
        self.assertEqual(s.recorded(r), [s.model.left, s.model.right])

    def test_a_refused_size_is_the_default(self):
        p = Patch()
        p.array("waveform", ones(64))
        p.array("window", ones(64))
        p.devuziz("-grains 3 -grains 0")
        p.send(0, *["grain 50 440 1 0.5"] * 4 + ["info"])
        self.assertConsole(p.run(), [
            "error: devuziz~: -grains takes a whole number from 1 to 65536, "
            "not 0; using 512", "4 active grains", "wavename waveform",
            "windowname window"])

    def test_a_large_pool_holds_more_than_the_default(self):
        # 600 grains and a cloud of 2000 beyond them, in slot order
        messages = ([(0, "grain 50 440 1 0.5")] * 600
                    + [(0, "grist 2000 20 220 880 0 1 0.1 1 5 40"),
                       (0, "spray"), (0, "info"), (2, "info")])
        s = scenario("large", "-grains 65536", messages, 4)
        r, console = run_scenarios([s])
        self.assertEqual(console[0], "2600 active grains")
        self.assertConsole(r, console)
        self.assertEqual(s.recorded(r), [s.model.left, s.model.right])


class PoolAndRecording(PdTestCase):
    def test_a_freeze_moves_waiting_grains_in_every_slot(self):
        # "record 0" moves every grain still waiting to its lag behind the
        # place where writing stopped: in a pool of 1000, also those in the
        # slots past 512, and in a pool of 8 no slot past the eighth. The
        # inlet counts samples (sample k is k + 1), so each output sample
        # names the input sample it was read from.
        def case(name, flags, events):
            horizon = grist_horizon_ms(events * 8)
            return ObjectScenario(
                name, dict(waveform=[0.0] * 4410, window=ones(64)),
                [(0, "record 1"), (0, "steady 1"), (0, "lag 20 20"),
                 (28, "grist %d %s 10 10 0 0 1 1 1 1" % (events, horizon)),
                 (28, "spray"), (32, "record 0"), (32, "info")], 60,
                inlet=["sig~ 1", "rpole~ 1"], signal=lambda k: k + 1.0,
                flags=flags)
        cases = [case("large", "-grains 1000", 900),
                 case("small", "-grains 8", 8)]
        r, console = run_scenarios(cases)
        self.assertConsole(r, console)
        for s in cases:
            s.check(self, r)


    def test_watch_sees_every_slot_of_the_pool(self):
        # 512 grains at a quarter of the waveform and, in a pool of 1000,
        # 88 more at three quarters; in a pool of 8, eight grains
        for flags, grains in (("-grains 1000", [(0.25, 0.5)] * 512
                               + [(0.75, 0.25)] * 88),
                              ("-grains 8", [(0.5, 0.125)] * 8)):
            with self.subTest(flags):
                p = Patch()
                p.array("waveform", ones(20000))
                p.array("window", ones(64))
                p.array("g", 100)
                p.devuziz(flags)
                get = p.obj("array get g")
                p.connect(p.obj("r show"), 0, get, 0)
                p.connect(get, 0, p.obj("print g"), 0)
                p.send(0, *["grainpos 1000 2.205 %r 0 %r" % (amp, at)
                            for at, amp in grains] + ["watch g"])
                p.at(1, "show bang")
                r = p.run(blocks=2)
                values = [float(v) for v in r.console[0].split()[1:]]
                self.assertEqual(
                    {i: v for i, v in enumerate(values) if v},
                    {int(at * 100): amp for at, amp in set(grains)})


class Flags(PdTestCase):
    def test_unknown_flags_and_bad_values(self):
        p = Patch()
        p.dsp = False
        cases = [
            ("-channels 0", ["error: devuziz~: -channels takes a whole "
                             "number from 1 to 64, not 0; using 2"]),
            ("foo bar -channels 65 -grains 0.5",
             ["error: devuziz~: -channels takes a whole number from 1 to "
              "64, not 65; using 2",
              "error: devuziz~: -grains takes a whole number from 1 to "
              "65536, not 0.5; using 512"]),
            ("-grains -ring -chanels 4 -grains 65537",
             ["error: devuziz~: -grains takes a whole number from 1 to "
              "65536; using 512",
              "error: devuziz~: unknown creation flag -chanels",
              "error: devuziz~: -grains takes a whole number from 1 to "
              "65536, not 65537; using 512"]),
            ("-channels eight", ["error: devuziz~: -channels takes a whole "
                                 "number from 1 to 64, not eight; using 2"]),
            # words without a dash and numbers were always ignored
            ("foo bar baz 7", []),
        ]
        expected = []
        for i, (args, lines) in enumerate(cases):
            p.devuziz(args, receiver="d%d" % i)
            p.send(0, "info", receiver="d%d" % i)
            wave = args.split()[0] if args.startswith("foo") else "waveform"
            window = "bar" if args.startswith("foo") else "window"
            expected += lines
            expected.append(("0 active grains", wave, window))
        r = p.run(blocks=0)
        # creation lines come first, as the boxes are made, then the infos
        want = [l for e in expected if isinstance(e, str) for l in [e]]
        for e in expected:
            if isinstance(e, tuple):
                want += [e[0], "wavename " + e[1], "windowname " + e[2]]
        self.assertConsole(r, want)

    def test_flags_in_place_of_table_names(self):
        # a flag first: both tables keep their default names
        p = Patch()
        p.array("waveform", ones(64))
        p.array("window", ones(64))
        d = p.devuziz("-channels 3")
        p.send(0, "grain 1 44100 1 0", "info")
        for c in range(3):
            p.record(d, c, "c%d" % c, 64)
        r = p.run()
        self.assertConsole(r, ["1 active grains", "wavename waveform",
                               "windowname window"])
        self.assertEqual([r.rec["c%d" % c][0] for c in range(3)],
                         [1.0, 0.0, 0.0])

    @unittest.skipIf(MULTICHANNEL, "this Pd has multichannel signals")
    def test_mc_refused_without_multichannel_signals(self):
        p = Patch()
        p.array("waveform", ones(64))
        p.array("window", ones(64))
        d = p.devuziz("-mc -channels 4")
        p.devuziz("-mc", receiver="e")
        p.send(0, "grain 1 440 1 1")
        for c in range(4):
            p.record(d, c, "c%d" % c, 64)
        r = p.run()
        self.assertConsole(r, [
            "error: devuziz~: -mc: this Pd has no multichannel signals; 4 "
            "outlets instead",
            "error: devuziz~: -mc: this Pd has no multichannel signals; 2 "
            "outlets instead"])
        # four outlets, pan 1 in the last
        self.assertEqual([r.rec["c%d" % c][0] for c in range(4)],
                         [0.0, 0.0] + list(pan_gains(1.0)))


EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                       "examples", "speakers-ring.pd")
# Stands in for the example's [dac~ 1 2 ... 8]: each speaker to a [s~].
TAPS = ("#N canvas 0 0 400 300 12;\n"
        + "".join("#X obj %d 10 inlet~;\n" % (40 * k) for k in range(8))
        + "".join("#X obj %d 60 s~ tap-%d;\n" % (40 * k, k) for k in range(8))
        + "".join("#X connect %d 0 %d 0;\n" % (k, 8 + k) for k in range(8)))


class RingExample(PdTestCase):
    def test_the_cloud_goes_round_the_eight_speakers(self):
        tmp = tempfile.mkdtemp(prefix="devuziz-ring-")
        self.addCleanup(shutil.rmtree, tmp)
        with open(EXAMPLE) as f:
            text = f.read()
        self.assertIn("dac~ 1 2 3 4 5 6 7 8", text)
        with open(os.path.join(tmp, "speakers-ring.pd"), "w") as f:
            f.write(text.replace("dac~ 1 2 3 4 5 6 7 8", "taps"))
        with open(os.path.join(tmp, "taps.pd"), "w") as f:
            f.write(TAPS)
        p = Patch()
        p.obj("speakers-ring")
        frames = 8 * 44100
        for k in range(8):
            p.record(p.obj("r~ tap-%d" % k), 0, "s%d" % k, frames)
        r = p.run(extra_args=("-path", tmp))
        self.assertConsole(r, [])
        # once round in 8 s: each speaker sounds, the second to the eighth
        # loudest in turn round the ring (the first at the start and the end)
        loudest = []
        for k in range(8):
            samples = r.rec["s%d" % k]
            energy = [sum(v * v for v in samples[i:i + 11025])
                      for i in range(0, frames, 11025)]
            self.assertGreater(max(energy), 0, "speaker %d" % k)
            loudest.append(energy.index(max(energy)))
        self.assertEqual(loudest[1:], sorted(loudest[1:]), loudest)
        self.assertGreater(loudest[7], loudest[1] + 16, loudest)


if __name__ == "__main__":
    unittest.main()
