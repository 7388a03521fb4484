"""Random clouds ("spray") in the real Pd, checked draw by draw against the
C library's rand() with the clock pinned, through the exact model."""

import math
import unittest

from devuziz_model import Scenario, f32, fake_seed, grist_horizon_ms, nonzero
from pdharness import Patch, PdTestCase, c_rand_sequence, ones

# The rate the tests that need one ask for, their samples worked out at it
# (Pd starts at 48000 Hz by itself from 0.56 on).
RATE = 44100

# Read positions show in the samples: waveform[i] = i + 1, window[i] = i + 1
# (never 0, so the first sample of a grain is seen too).
WAVE = [i + 1.0 for i in range(512)]
WINDOW = [i + 1.0 for i in range(256)]

# Per object: the messages it gets before its cloud. Short grains (1 to 3
# ms) over a 50 ms horizon keep the runs small; fractional duration
# bounds and the default pans make a missed float rounding of a span or of
# the quotient show in durations and gains.
CASES = {
    "random": ["grist 12 50 220 880 0.1 0.9 0.1 1 1 3"],
    "steady": ["grist 12 50 220 880 0.1 0.9 0.1 1 1 3", "steady 1"],
    "reversed": ["grist 12 50 880 220 0.9 0.1 1 0.1 3 1"],
    "odd": ["grist 9 30 220.1 880.3 0.3 0.7 0.25 0.75 0.5 2",
            "transpose 1.5"],
    # Durations below one sample: every grain plays exactly one sample.
    "tiny": ["grist 8 20 220 880 0 1 0.5 1 0.001 0.02"],
    # Negative drawn durations are clamped to one sample as well.
    "negative": ["grist 8 20 220 880 0 1 0.5 1 -2 -1", "steady 1"],
    # Pan 1: the angle constant leaves a left gain of about -5.1e-12.
    "pan_one": ["grist 4 20 220 880 1 1 0.5 1 1 3"],
    # events 0.5 stores 0: the cloud draws nothing, the next one goes on.
    "none": ["events 0.5"],
    # 600 grains: slots 0 to 511, one "could not insert grain", no draws
    # for the other 88.
    "full": ["grist 600 5 220 880 0.1 0.9 0.1 1 1 3"],
}


class Clouds(PdTestCase):
    def test_clouds_draw_by_draw(self):
        s = Scenario(WAVE, WINDOW, receivers=tuple(CASES))
        for name, messages in CASES.items():
            s.send(0, *messages, "spray", receiver=name)
        s.send(0, "info", receiver="full")
        # Both objects draw on from the one sequence where it stands.
        s.send(3, "spray", receiver="random")
        s.send(3, "spray", receiver="steady")
        # A new object restarts the sequence from the pinned seed.
        s.create_object(40)
        s.send(41, "spray", receiver="odd")
        s.send(41, "spray", receiver="random")
        r = s.run(5120)
        s.check(self, r)
        self.assertEqual(r.console.count("error: could not insert grain"), 1)
        self.assertIn("512 active grains", r.console)
        for name in ("tiny", "negative"):
            with self.subTest(name):
                self.assertTrue(all(g["duration"] == 0 and
                                    g["env_increment"] == float("inf")
                                    for g in s.models[name].written))

    def test_cloud_into_slots_3_7_and_100(self):
        s = Scenario(WAVE, WINDOW, receivers=("slots", "after"))
        for slot in range(512):
            # Silent fillers; the ones in slots 3, 7 and 100 end in block 0.
            ms = 1 if slot in (3, 7, 100) else 100
            s.send(0, "grain %d 440 0 0.5" % ms, receiver="slots")
        s.send(1, "grist 10 5 220 880 0.1 0.9 0.1 1 1 3", "spray", "info",
               receiver="slots")
        # 3 grains took 15 values: this cloud starts at the 16th.
        s.send(1, "events 2", "spray", receiver="after")
        r = s.run(640)
        s.check(self, r)
        self.assertEqual([g["slot"] for g in s.models["slots"].written],
                         [3, 7, 100])
        self.assertEqual(r.console, ["error: could not insert grain",
                                     "512 active grains", "wavename waveform",
                                     "windowname window"])

    def test_unbound_tables_refuse_clouds_without_drawing(self):
        s = Scenario(WAVE, WINDOW, receivers=("d",))
        s.patch.devuziz("nowave nowindow", receiver="u")
        s.raw(0, None, "error: devuziz~: nowave: no such array",
              "error: devuziz~: nowindow: no such array",
              "You need some valid buffers")
        s.raw(0, "u events 600")
        s.raw(0, "u spray",
              "error: devuziz~: spray: no grains while the tables are not "
              "bound")
        s.raw(0, "u setscale 100 200")
        s.raw(0, "u pitchspray",
              "error: devuziz~: pitchspray: no grains while the tables are "
              "not bound")
        s.raw(0, "u info", "0 active grains", "wavename nowave",
              "windowname nowindow")
        # The refused clouds drew nothing: this one starts the sequence.
        s.send(0, "grist 6 20 220 880 0.1 0.9 0.1 1 1 3", "spray")
        r = s.run(1024)
        s.check(self, r)


def one_sample_cloud(p, receiver, events, horizon_samples):
    """A steady cloud of one-sample grains of 1.0 on the left outlet."""
    d = p.devuziz(receiver=receiver)
    p.send(0, "grist %d %s 440 440 0 0 1 1 0.01 0.01"
           % (events, grist_horizon_ms(horizon_samples)), "steady 1",
           "spray", receiver=receiver)
    return d


class Onsets(PdTestCase):
    def test_delays_through_steady_clouds(self):
        # Grain 1 of a two-grain steady cloud over 2d samples waits d.
        starts = {0: 0, 1: 0, 3: 2, 64: 63, 65: 64, 200: 199}
        p = Patch()
        p.array("waveform", ones(64))
        p.array("window", ones(64))
        for d in starts:
            obj = one_sample_cloud(p, "d%d" % d, 2, 2 * d)
            p.record(obj, 0, "L%d" % d, 256)
        r = p.run(rate=RATE)
        self.assertConsole(r, [])
        for d, start in starts.items():
            with self.subTest(delay=d):
                want = {0: 2.0} if start == 0 else {0: 1.0, start: 1.0}
                self.assertEqual(nonzero(r.rec["L%d" % d]), want)

    def test_steady_onsets(self):
        cases = {  # (events, horizon_samples): start samples
            (10, 44100): [0] + [4410 * k - 1 for k in range(1, 10)],
            (3, 100): [0, 32, 65],
            (1, 100): [0],
            # Saturated horizon: k * horizon_samples needs 64 bits.
            (3, 2**31 - 1): [0],
        }
        p = Patch()
        p.array("waveform", ones(64))
        p.array("window", ones(64))
        for i, (events, horizon) in enumerate(cases):
            name = "s%d" % i
            if horizon >= 2**31 - 1:
                d = p.devuziz(receiver=name)
                p.send(0, "grist 3 1e9 440 440 0 0 1 1 0.01 0.01", "steady 1",
                       "spray", receiver=name)
            else:
                d = one_sample_cloud(p, name, events, horizon)
            p.send(1, "info", receiver=name)
            p.record(d, 0, name, 44100)
        r = p.run(rate=RATE)
        for i, ((events, horizon), starts) in enumerate(cases.items()):
            with self.subTest(events=events, horizon=horizon):
                self.assertEqual(nonzero(r.rec["s%d" % i]),
                                 {s: 1.0 for s in starts})
        # After block 0 only the grains still waiting are active.
        self.assertEqual([l for l in r.console if "active" in l],
                         ["9 active grains", "1 active grains",
                          "0 active grains", "2 active grains"])


if __name__ == "__main__":
    unittest.main()


class GrainByGrain(PdTestCase):
    """Steady clouds of grains that never overlap, read back grain by grain
    and checked against values drawn here straight from rand()."""

    def test_steady_clouds_grain_by_grain(self):
        rand = iter(c_rand_sequence(fake_seed(), 200))

        def draw(lower, upper):
            return lower + (next(rand) % 32767) / 32767.0 * f32(upper - lower)

        L, W, sr, n = len(WAVE), len(WINDOW), 44100.0, 64
        H = 2205  # 50 ms; 12 grains 183 samples apart, at most 132 long
        scale = [100.0, 200.0, 300.0, 400.0, 500.0]
        grains = []
        for cloud in ("spray", "pitchspray"):
            for k in range(12):
                delay = k * H // 12
                duration = math.trunc(draw(f32(44.1), f32(132.3)))
                pan = draw(f32(0.1), f32(0.9))
                amp = f32(draw(f32(0.1), 1.0))
                if cloud == "spray":
                    step = f32(L * (draw(220.0, 880.0) * 1) / sr)
                else:
                    member = math.trunc(draw(0.0, 4.0))
                    step = f32(L * (1 * scale[member]) / sr)
                    step = f32(step * draw(f32(1 / f32(1.5)), f32(1.5)))
                grains.append((cloud, max(delay - 1, 0), duration,
                               f32(math.cos(pan * 1.5707963268)),
                               f32(math.sin(pan * 1.5707963268)), amp, step,
                               f32(W / duration)))
        p = Patch()
        p.array("waveform", WAVE)
        p.array("window", WINDOW)
        for cloud in ("spray", "pitchspray"):
            obj = p.devuziz(receiver=cloud)
            p.send(0, "grist 12 50 220 880 0.1 0.9 0.1 1 1 3", "steady 1",
                   "setscale 100 200 300 400 500", "pitchdev 0.5", cloud,
                   receiver=cloud)
            p.record(obj, 0, cloud + "L", 2400)
            p.record(obj, 1, cloud + "R", 2400)
        r = p.run(rate=RATE)
        for k, (cloud, start, duration, lg, rg, amp, step, estep) in \
                enumerate(grains):
            with self.subTest(cloud=cloud, grain=k % 12):
                # The renderer's positions: double within a block, 32-bit
                # floats at each block end.
                want_l, want_r, pos, env, j = [], [], 0.0, 0.0, start
                while env < W:
                    v = (amp * WINDOW[int(env)]) * WAVE[int(pos)]
                    want_l.append(f32(lg * v))
                    want_r.append(f32(v * rg))
                    pos += step
                    pos = pos - L if pos >= L else pos
                    env += estep
                    j += 1
                    if j % n == 0:
                        pos, env = f32(pos), f32(env)
                self.assertIn(len(want_l), (duration, duration + 1))
                end = start + len(want_l)
                got_l = r.rec[cloud + "L"]
                self.assertEqual(got_l[start:end], want_l)
                self.assertEqual(r.rec[cloud + "R"][start:end], want_r)
                self.assertEqual((got_l[start - 1] if start else 0.0,
                                  got_l[end]), (0.0, 0.0))
