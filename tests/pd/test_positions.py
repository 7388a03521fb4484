"""Where grains start reading the waveform: "grainpos", the cloud bounds
of "position", and the scan head of "scan" and "seek" (stretching,
freezing, reversing, each grain at its own onset), through ramp tables in
the real Pd and against the exact model."""

import unittest

from devuziz_model import (ObjectScenario, Scenario, f32, grist_horizon_ms,
                           nonzero, run_scenarios)
from pdharness import Patch, PdTestCase, ones, ramp

NAN, INF = "sqrt(-1)", "pow(10, 39)"
STEP1_64 = 689.0625  # one table sample per output sample, 64 samples
STEP1_4096 = 10.7666015625  # the same for 4096 samples
# Read positions show in the samples: waveform[i] = i + 1.
COUNTED = [i + 1.0 for i in range(4096)]


def refusals(messages):
    """Sends messages (or (message with $1, expr) pairs) and "info" to one
    object; returns the console."""
    p = Patch()
    p.array("waveform", ones(64))
    p.array("window", ones(64))
    p.devuziz()
    for message in messages:
        if isinstance(message, tuple):
            p.send_computed(0, *message)
        else:
            p.send(0, message)
    p.send(0, "info")
    return p.run().console


class Grainpos(PdTestCase):
    def test_positions_through_a_ramp(self):
        L = 64
        # (position, first index read): a fraction of the table, wrapped
        positions = [(0, 0), (0.5, 32), (0.25, 16), (1.25, 16), (-0.25, 48),
                     (3, 0), (-2.5, 32), (0.999, 63), ("-0", 0),
                     # 64 - 6.4e-8 rounds to 64 as a float: the start again
                     (-1e-9, 0),
                     # the float just below 1 stays below the end
                     (f32(1 - 2 ** -24), 63)]
        cases = []
        for i, (pos, _) in enumerate(positions):
            cases.append(ObjectScenario(
                "pos%d" % i, dict(waveform=ramp(L), window=ones(64)),
                [(0, "grainpos 1 %r 1 0 %s" % (STEP1_64, pos))], 2))
        # with a linear read a fraction of a sample shows too
        cases.append(ObjectScenario(
            "linear", dict(waveform=ramp(L), window=ones(64)),
            [(0, "interpolate 1"),
             (0, "grainpos 1 %r 1 0 %r" % (STEP1_64, 32.5 / 64))], 2))
        r, console = run_scenarios(cases)
        self.assertConsole(r, console)
        for s, (pos, first) in zip(cases, positions + [(None, None)]):
            with self.subTest(s.name):
                left, right = s.recorded(r)
                self.assertEqual((left, right), (s.model.left, s.model.right))
                if first is not None:
                    self.assertEqual(left[:44], [float((first + j) % L)
                                                 for j in range(44)])
        left, _ = cases[-1].recorded(r)
        self.assertEqual(left[:3], [32.5, 33.5, 34.5])
        # at 63.5 the read lies between the last sample and sample 0
        self.assertEqual(left[31], 31.5)

    def test_refusals(self):
        unbound = ("error: devuziz~: grainpos: no grains while the tables "
                   "are not bound")
        p = Patch()
        p.dsp = False
        p.devuziz()
        p.send(0, "grainpos 1 440 1 0 0.5")
        self.assertConsole(p.run(blocks=0), [unbound])
        console = refusals([
            "grainpos", "grainpos 1 440 1 0",
            "grainpos 1 440 1 0 foo",
            ("grainpos 1 440 1 0 $1", INF), ("grainpos 1 440 1 0 $1", NAN),
            # the grain's own values are checked first, as by "grain"
            "grainpos 0 440 1 0 foo", "grainpos 1 -1 1 0 0.5",
            "grainpos 1 440 1 2 0.5", ("grainpos 1 440 $1 0 0.5", INF),
            # accepted, the extra argument ignored
            "grainpos 1 440 1 0 0.5 7"])
        self.assertEqual(console, [
            "error: grainpos takes 5 arguments, not 0",
            "duration frequency amplitude pan position",
            "error: grainpos takes 5 arguments, not 4",
            "duration frequency amplitude pan position",
            "error: devuziz~: grainpos: position is not a number",
            "error: devuziz~: grainpos: position is not a finite number",
            "error: devuziz~: grainpos: position is not a finite number",
            "error: illegal duration:0.000000",
            "error: illegal frequency:-1.000000",
            "error: illegal pan:2.000000",
            "error: illegal amplitude:inf",
            "1 active grains", "wavename waveform", "windowname window"])


def steady_cloud(events, spacing, ms=1, freq=STEP1_4096, pan=0):
    """A steady cloud whose grains start `spacing` samples apart."""
    return ("grist %d %s %r %r %r %r 1 1 %r %r"
            % (events, grist_horizon_ms(events * spacing), freq, freq, pan,
               pan, ms, ms))


class PositionBounds(PdTestCase):
    def test_clouds_draw_by_draw(self):
        cases = {
            # the default: no position draw, every grain from 0
            "default": ["grist 6 30 220 880 0.1 0.9 0.1 1 1 3"],
            # equal bounds: no draw either, every grain from a quarter
            "equal": ["grist 6 30 220 880 0.1 0.9 0.1 1 1 3",
                      "position 0.25 0.25"],
            "spread": ["grist 6 30 220 880 0.1 0.9 0.1 1 1 3",
                       "position 0.2 0.7"],
            "wrapping": ["grist 6 30 220 880 0.1 0.9 0.1 1 1 3",
                         "position -0.5 1.5", "interpolate 2"],
            "reversed": ["grist 6 30 220 880 0.1 0.9 0.1 1 1 3",
                         "position 0.9 0.1"],
            "scale": ["grist 6 30 220 880 0.1 0.9 0.1 1 1 3",
                      "setscale 110 220 330 440", "pitchdev 0.1",
                      "position 0.1 0.6"],
        }
        s = Scenario(COUNTED[:512], [i + 1.0 for i in range(256)],
                     receivers=tuple(cases))
        for name, messages in cases.items():
            cloud = "pitchspray" if name == "scale" else "spray"
            s.send(0, *messages, cloud, receiver=name)
        # later clouds draw on where the sequence stands
        s.send(5, "spray", receiver="spread")
        s.send(5, "spray", receiver="default")
        r = s.run(3072)
        s.check(self, r)
        phases = {n: [g["phase"] for g in s.models[n].written]
                  for n in cases}
        self.assertEqual(set(phases["default"]), {0.0})
        self.assertEqual(set(phases["equal"]), {128.0})
        self.assertTrue(all(0.2 * 512 <= p <= 0.7 * 512
                            for p in phases["spread"]))
        self.assertEqual(len(set(phases["spread"])), 12)
        self.assertTrue(all(0 <= p < 512 for p in phases["wrapping"]))

    def test_refusals_change_nothing(self):
        console = refusals([
            "position", "position 0.5", "position foo 0.5",
            "position 0.5 foo", ("position $1 0.5", NAN),
            ("position 0.5 $1", INF), "position 0.5 0.5",
            "scan", "scan foo", ("scan $1", INF), ("scan $1", NAN),
            "seek", "seek foo", ("seek $1", "-pow(10, 39)")])
        self.assertEqual(console, [
            "error: devuziz~: position takes 2 numbers: min max",
            "error: devuziz~: position takes 2 numbers: min max",
            "error: devuziz~: position takes 2 numbers: min max",
            "error: devuziz~: position takes 2 numbers: min max",
            "error: devuziz~: position: min is not a finite number",
            "error: devuziz~: position: max is not a finite number",
            "error: devuziz~: scan takes 1 number: rate",
            "error: devuziz~: scan takes 1 number: rate",
            "error: devuziz~: scan: rate is not a finite number",
            "error: devuziz~: scan: rate is not a finite number",
            "error: devuziz~: seek takes 1 number: position",
            "error: devuziz~: seek takes 1 number: position",
            "error: devuziz~: seek: position is not a finite number",
            "0 active grains", "wavename waveform", "windowname window"])
        # and the settings stay: a cloud after refusals draws as before
        s = Scenario(COUNTED[:64], ones(64), receivers=("d",))
        s.send(0, "position 0.5 0.5", "scan 2", "seek 0.25", "position",
               "position 0.1 foo", "scan foo", "seek", "steady 1",
               steady_cloud(4, 64, freq=STEP1_64), "spray")
        s.send(3, "spray")
        r = s.run(640)
        s.check(self, r)
        self.assertEqual(s.models["d"].scan_rate, 2)


class Scan(PdTestCase):
    def test_stretch_freeze_reverse(self):
        # Grains of 44 samples every 100, each playing the counted ramp at
        # its own speed: the first sample of a grain shows where it began.
        L = 4096
        cases = {
            "own_speed": (["scan 1"], 0),
            "stretch": (["scan 0.25"], 0),
            "freeze": (["seek 0.5", "scan 0"], 2048),
            "reverse": (["scan -1"], 0),
            "fast": (["scan 3.5"], 0),
        }
        s = Scenario(COUNTED, ones(64), receivers=tuple(cases))
        for name, (messages, _) in cases.items():
            s.send(0, "steady 1", steady_cloud(10, 100), *messages, "spray",
                   receiver=name)
            # a second cloud later, from where the head has moved on
            s.send(20, "spray", receiver=name)
        r = s.run(64 * 40)
        s.check(self, r)
        rates = dict(own_speed=1, stretch=0.25, freeze=0, reverse=-1,
                     fast=3.5)
        for name, (_, start) in cases.items():
            with self.subTest(name):
                left = r.rec[name + "L"]
                for block in (0, 20):
                    for k in range(10):
                        t = block * 64 + (k * 100 - 1 if k else 0)
                        # where the head is at the grain's first sample
                        index = int((start + rates[name] * t) % L)
                        self.assertEqual(left[t], index + 1.0, (block, k))
        # at its own speed every grain plays the sound where it stands
        left = r.rec["own_speedL"]
        self.assertTrue(all(v == (t % L) + 1 for t, v in nonzero(left)
                            .items()))

    def test_each_grain_takes_the_head_at_its_own_onset(self):
        # One cloud with a long horizon: each grain starts where the head
        # is when it sounds, far ahead of the message; a grain sprayed
        # just then starts at the same place.
        s = Scenario(COUNTED, ones(64), receivers=("early", "late"))
        s.send(0, "steady 1", "scan 0.5", steady_cloud(4, 641), "spray",
               receiver="early")
        s.send(0, "steady 1", "scan 0.5", steady_cloud(1, 100),
               receiver="late")
        s.send(10, "spray", receiver="late")  # at 640, with grain 1
        r = s.run(64 * 32)
        s.check(self, r)
        early, late = r.rec["earlyL"], r.rec["lateL"]
        for k in range(4):
            t = max(641 * k - 1, 0)  # a delay of d sounds at d - 1
            self.assertEqual(early[t], int(0.5 * t) + 1.0)
        self.assertEqual(early[640:684], late[640:684])
        self.assertEqual(late[640], 321.0)

    def test_seek_and_grainpos(self):
        # seek places the head; grainpos and grain ignore it
        s = Scenario(COUNTED[:64], ones(64), receivers=("d",))
        s.send(0, "steady 1", steady_cloud(1, 64, freq=STEP1_64), "scan 1")
        s.send(2, "seek 0.5", "spray")
        s.send(4, "spray", "grainpos 1 %r 1 1 0.125" % STEP1_64)
        s.send(6, "seek -0.25", "scan -0.5", "spray",
               "grain 1 %r 1 1" % STEP1_64)
        s.send(7, "spray")
        r = s.run(64 * 9)
        s.check(self, r)
        left, right = r.rec["dL"], r.rec["dR"]
        self.assertEqual(left[128], 33.0)  # half of 64
        self.assertEqual(left[256], 33.0)  # on by two tables: the same
        self.assertEqual(right[256], 9.0)  # an eighth, as given
        self.assertEqual(left[384], 49.0)  # three quarters
        self.assertEqual(right[384], 1.0)  # grain: from the start, always
        self.assertEqual(left[448], 17.0)  # half a table back in 64

    def test_a_new_table_length_keeps_the_head_in_place(self):
        # The head moves one table per table length of samples: a longer
        # table read from the head's fraction, at its own slower pace.
        s = Scenario(COUNTED[:256], ones(64), receivers=("d",))
        s.patch.array("long", COUNTED[:1024])
        s.models["d"].arrays["long"] = COUNTED[:1024]
        s.send(0, "steady 1", steady_cloud(1, 64, freq=STEP1_64 / 4),
               "scan 1")
        s.send(2, "spray")
        s.send(3, "setbuf long window")
        s.send(3, "spray")
        s.send(7, "spray")
        r = s.run(64 * 9)
        s.check(self, r)
        left = r.rec["dL"]
        self.assertEqual(left[128], 129.0)
        self.assertEqual(left[192], 4 * 192 + 1.0)  # the same fraction
        # on from 0.75 by a quarter of the long table: the start again
        self.assertEqual(left[448], 1.0)


if __name__ == "__main__":
    unittest.main()
