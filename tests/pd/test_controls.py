"""The control messages in the real Pd: "grist" with its repairs and
refusals, the single-value setters with their saturation, and "info"."""

import unittest

from devuziz_model import Scenario, f32, nonzero
from pdharness import Patch, PdTestCase, ones

# The rate the tests that need one ask for, their samples worked out at it
# (Pd starts at 48000 Hz by itself from 0.56 on).
RATE = 44100

WAVE = [i + 1.0 for i in range(512)]
WINDOW = [i + 1.0 for i in range(256)]
SHORT = "grist 6 20 220 880 0.1 0.9 0.1 1 1 3"
MANY = "grist 3e9 5 220 880 0.1 0.9 0.1 1 1 3"  # saturates to 2^31 - 1

# Per object: messages before its cloud ("spray"), then "info".
CASES = {
    "repairs": ["grist 8 500 -200 -800 -0.5 1.5 0.1 0.5 20 80"],
    "extra_args": [SHORT + " 99 98"],
    "nine_args": [SHORT, "grist 1 2 3 4 5 6 7 8 9"],
    "not_finite": [SHORT, "grist 6 1e39 220 880 0.1 0.9 0.1 1 1 3",
                   "grist 6 20 220 880 0.1 0.9 0.1 1 1 -1e39"],
    "negative_events": ["grist -3.7 20 220 880 0.1 0.9 0.1 1 1 3"],
    "fraction_events": ["grist 5.7 20 220 880 0.1 0.9 0.1 1 1 3"],
    "unordered": ["grist 6 20 900 100 1.5 -0.5 0.1 1 1 3"],
    # A negative horizon stays: the delays drawn are negative, and sound
    # from the first sample.
    "negative_horizon": ["grist 6 -20 220 880 0.1 0.9 0.1 1 1 3"],
    "events": [SHORT, "events 0", "events -2", "events 7.9"],
    "transpose": [SHORT, "transpose 0", "transpose 0.5"],
    # Durations beyond 32 bits: each grain is drawn, then skipped.
    "too_long": ["grist 5 20 220 880 0.1 0.9 0.1 1 1e8 1e8"],
    "events_saturate": [MANY.replace("3e9", "6"), "events 3e9"],
    "grist_saturate": [MANY],
    # Flags: |x| < 1 is off, anything else on, however large.
    "mute_0.9": [SHORT, "mute 0.9"],
    "mute_-0.9": [SHORT, "mute 1", "mute -0.9"],
    "mute_-1": [SHORT, "mute -1"],
    "mute_65536": [SHORT, "mute 65536"],
    "steady_0.9": [SHORT, "steady 0.9"],
    "steady_-1": [SHORT, "steady -1"],
    "steady_65536": [SHORT, "steady 65536"],
    "steady_-65536": [SHORT, "steady -65536"],
}


class Controls(PdTestCase):
    def test_control_messages(self):
        s = Scenario(WAVE, WINDOW, receivers=tuple(CASES))
        for name, messages in CASES.items():
            s.send(0, *messages, "spray", "info", receiver=name)
        # Muted grains wait frozen and resume where they stood.
        s.send(20, "mute 0", receiver="mute_65536")
        r = s.run(26 * 1024)
        s.check(self, r)
        m = s.models["repairs"]
        self.assertEqual(
            (m.events, m.minfreq, m.maxfreq, m.minpan, m.maxpan, m.minamp,
             m.maxamp, m.horizon_samples, m.mindur_samples, m.maxdur_samples),
            (8, 200, 800, 0, 1, f32(0.1), 0.5, 22050, 882, 3528))
        self.assertEqual(
            [(n, s.models[n].events) for n in
             ("negative_events", "fraction_events", "events",
              "events_saturate", "grist_saturate")],
            [("negative_events", 0), ("fraction_events", 5), ("events", 7),
             ("events_saturate", 2**31 - 1), ("grist_saturate", 2**31 - 1)])
        self.assertEqual(s.models["negative_horizon"].horizon_samples, -882)
        u = s.models["unordered"]
        self.assertEqual((u.minfreq, u.maxfreq, u.minpan, u.maxpan),
                         (900, 100, 1.5, -0.5))
        self.assertEqual(s.models["transpose"].transpose, 0.5)
        self.assertEqual([s.models[n].mute for n in CASES if "mute" in n],
                         [0, 0, -1, 0])
        self.assertEqual([s.models[n].steady for n in CASES if "steady" in n],
                         [0, -1, 32767, -32768])
        for line in ("error: grist takes 10 arguments:",
                     "events horizon minfreq maxfreq minpan maxpan minamp "
                     "maxamp mindur maxdur",
                     "error: grist: horizon is not a finite number",
                     "error: grist: maxdur is not a finite number",
                     "error: transpose factor must be greater than zero!"):
            self.assertEqual(r.console.count(line), 1, line)
        self.assertEqual(r.console.count("events must be positive!"), 2)
        self.assertEqual(r.console.count("error: could not insert grain"), 2)
        self.assertEqual(
            r.console[r.console.index("error: grist: maxdur is not a finite "
                                      "number") + 1], "6 active grains")
        too_long = s.models["too_long"].written
        self.assertEqual(len(too_long), 5)
        self.assertTrue(all(g["env_phase"] >= len(WINDOW) for g in too_long))

    def test_grist_converts_k_first(self):
        # 2050 ms at 44100 Hz: 2050 * (0.001 * 44100) is 90405 samples,
        # (2050 * 0.001) * 44100 would give 90404.
        p = Patch()
        p.array("waveform", ones(64))
        p.array("window", ones(64))
        d = p.devuziz()
        p.send(0, "grist 5 2050 440 440 0 0 1 1 0.01 0.01", "steady 1",
               "spray")
        p.record(d, 0, "L", 72400)
        r = p.run(rate=RATE)
        self.assertEqual(nonzero(r.rec["L"]),
                         {0: 1.0, 18080: 1.0, 36161: 1.0, 54242: 1.0,
                          72323: 1.0})


if __name__ == "__main__":
    unittest.main()
