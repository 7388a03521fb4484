"""Cloud grains at playback speeds: "speed" draws a speed in the place of
the frequency draw (1 the waveform's own speed), "grist" brings the Hz
bounds back, "transpose" multiplies both; through counted tables in the
real Pd and against the exact model."""

import unittest

from devuziz_model import Scenario
from pdharness import PdTestCase, ones

# Read positions show in the samples: waveform[i] = i + 1.
COUNTED = [i + 1.0 for i in range(2048)]
CLOUD = "grist 6 30 220 880 0 0 1 1 1 3"  # pan left, amplitude 1


def increments(scenario, receiver):
    return [g["increment"] for g in scenario.models[receiver].written]


class Speed(PdTestCase):
    def test_clouds_draw_by_draw(self):
        cases = {
            "own": [CLOUD, "speed 1 1", "steady 1"],  # grains apart
            "range": [CLOUD, "speed 0.5 2"],
            "reversed_bounds": [CLOUD, "speed 2 0.5"],
            "backwards": [CLOUD, "speed -1 -1"],
            "transposed": [CLOUD, "speed 1 1", "transpose 1.5"],
            # the later message wins
            "grist_again": ["speed 3 3", CLOUD],
            "speed_again": [CLOUD, "speed 3 3", CLOUD, "speed 0.25 0.25"],
            # scale clouds keep their scale's frequencies
            "scale": [CLOUD, "speed 4 4", "setscale 110 220 330 440"],
        }
        s = Scenario(COUNTED[:512], ones(256), receivers=tuple(cases))
        for name, messages in cases.items():
            cloud = "pitchspray" if name == "scale" else "spray"
            s.send(0, *messages, cloud, receiver=name)
        # the speed is taken at the draw: the same speed on a longer table
        s.patch.array("long", COUNTED)
        s.models["own"].arrays["long"] = COUNTED
        s.send(4, "setbuf long window", "spray", receiver="own")
        r = s.run(64 * 40)
        s.check(self, r)
        own = increments(s, "own")
        self.assertEqual(own, [1.0] * 12)  # on both tables
        self.assertTrue(all(0.5 <= i <= 2 for i in increments(s, "range")))
        self.assertEqual(len(set(increments(s, "range"))), 6)
        self.assertTrue(all(0.5 <= i <= 2
                            for i in increments(s, "reversed_bounds")))
        self.assertEqual(increments(s, "backwards"), [-1.0] * 6)
        self.assertEqual(increments(s, "transposed"), [1.5] * 6)
        self.assertEqual(increments(s, "speed_again"), [0.25] * 6)
        hz = increments(s, "grist_again")
        self.assertTrue(all(220 * 512 / 44100 <= i <= 880 * 512 / 44100
                            for i in hz), hz)
        scale = {round(i * 44100 / 512, 2) for i in increments(s, "scale")}
        self.assertTrue(scale <= {110.0, 220.0, 330.0, 440.0}, scale)
        # at its own speed a grain plays the sound sample after sample
        left = r.rec["ownL"]
        start = next(t for t, v in enumerate(left) if v)
        run = left[start:start + 40]
        self.assertEqual(run, [run[0] + j for j in range(40)])

    def test_the_same_draws_as_a_frequency_cloud(self):
        # Only the frequency draw becomes a speed draw: onsets, durations,
        # pans, amplitudes and positions stay those of the Hz cloud.
        written = {}
        for name, bounds in (("hz", "grist 8 30 220 880 0 1 0.1 1 1 3"),
                             ("speed", "speed 0.5 2")):
            s = Scenario(COUNTED[:512], ones(64), receivers=(name,))
            s.send(0, "grist 8 30 220 880 0 1 0.1 1 1 3", bounds,
                   "position 0 0.5", "spray", receiver=name)
            s.check(self, s.run(64 * 20))
            written[name] = s.models[name].written
        for hz, speed in zip(written["hz"], written["speed"]):
            for field in ("delay", "duration", "left_gain", "right_gain",
                          "amplitude", "phase"):
                self.assertEqual(hz[field], speed[field], field)
        self.assertNotEqual([g["increment"] for g in written["hz"]],
                            [g["increment"] for g in written["speed"]])

    def test_refusals_and_info(self):
        nan, inf = "sqrt(-1)", "pow(10, 39)"
        s = Scenario(COUNTED[:64], ones(64), receivers=("d",))
        s.send(0, "speed", "speed 0.5", "speed foo 1", "speed 1 foo", "info")
        s.patch.send_computed(0, "speed $1 1", nan, "d")
        s.patch.send_computed(0, "speed 1 $1", inf, "d")
        s.raw(0, None, "error: devuziz~: speed: min is not a finite number",
              "error: devuziz~: speed: max is not a finite number")
        s.send(1, "speed 0.5 2", "info", "grist 1 1 220 220 0 1 1 1 1 1",
               "info")
        r = s.run(64 * 3)
        s.check(self, r)
        self.assertEqual(r.console, [
            "error: devuziz~: speed takes 2 numbers: min max",
            "error: devuziz~: speed takes 2 numbers: min max",
            "error: devuziz~: speed takes 2 numbers: min max",
            "error: devuziz~: speed takes 2 numbers: min max",
            "0 active grains", "wavename waveform", "windowname window",
            "error: devuziz~: speed: min is not a finite number",
            "error: devuziz~: speed: max is not a finite number",
            "0 active grains", "wavename waveform", "windowname window",
            "cloud speeds 0.5 to 2, in place of minfreq and maxfreq",
            "0 active grains", "wavename waveform", "windowname window"])


if __name__ == "__main__":
    unittest.main()
