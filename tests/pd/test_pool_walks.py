"""The message-side walks over the pool reach every slot of a pool of any
size and no further: a freeze moving the grains that have not sounded,
and watch drawing the sounding ones (the sanitized run would catch a read
past a small pool)."""

import unittest

from devuziz_model import ObjectScenario, grist_horizon_ms, run_scenarios
from pdharness import Patch, PdTestCase, ones

COUNTER = ["sig~ 1", "rpole~ 1"]  # sample k of the run is k + 1


def freeze(name, flags, events):
    # a steady cloud over 30 blocks, frozen after 3: the waiting grains
    # (in slots past 512 too) keep their distance behind the seam
    cloud = "grist %d %s 1 1 0 1 1 1 2 2" % (events, grist_horizon_ms(1920))
    return ObjectScenario(name, dict(waveform=[0.0] * 4410, window=ones(64)),
                          [(0, "record 1"), (0, "steady 1"), (0, cloud),
                           (0, "speed 1 1"), (0, "lag 5 5"), (0, "spray"),
                           (3, "record 0")], 40, inlet=COUNTER,
                          signal=lambda k: k + 1.0, flags=flags)


class PoolWalks(PdTestCase):
    def test_a_freeze_moves_every_waiting_grain_of_any_pool(self):
        cases = [freeze("large", "-grains 600", 600),
                 freeze("small", "-grains 4 -channels 1", 4)]
        r, console = run_scenarios(cases)
        self.assertConsole(r, console)
        for s in cases:
            with self.subTest(s.name):
                for c, samples in enumerate(s.recorded(r)):
                    self.assertEqual(samples, s.model.outlets[c])

    def test_watch_draws_a_small_pool(self):
        p = Patch()
        p.array("waveform", ones(64))
        p.array("window", ones(64))
        p.array("seen", 32)
        p.devuziz("-grains 4")
        p.send(0, "grist 4 1 440 440 0.5 0.5 1 1 500 500", "spray",
               "watch seen")
        p.send(20, "info")
        r = p.run(blocks=40)
        self.assertConsole(r, ["4 active grains", "wavename waveform",
                               "windowname window"])


if __name__ == "__main__":
    unittest.main()
