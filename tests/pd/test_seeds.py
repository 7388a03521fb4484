"""Seeded clouds ("seed"): an object's own generator gives the same cloud
whatever other objects draw from the C library's shared rand(), exactly
as the model's PCG32 predicts (the same bits on every processor), and
"seed" alone returns the object to the shared generator."""

import hashlib
import struct
import unittest

from devuziz_model import Scenario
from pdharness import PdTestCase

WAVE = [i + 1.0 for i in range(512)]
WINDOW = [i + 1.0 for i in range(256)]
CLOUD = "grist 10 50 220 880 0.1 0.9 0.1 1 1 3"
REFUSED = ("error: devuziz~: seed takes a whole number from 0 to "
           "4294967295, or nothing for the shared generator")


def digest(samples):
    return hashlib.sha256(struct.pack("<%df" % len(samples),
                                      *samples)).hexdigest()[:16]


class Seeds(PdTestCase):
    def test_seeded_clouds_draw_by_draw(self):
        s = Scenario(WAVE, WINDOW, receivers=("a", "shared", "b", "back"))
        # a and b get the same messages; "shared" draws from rand() between
        # them, and a new object reseeds rand() before their second clouds.
        for r in ("a", "shared", "b"):
            if r != "shared":
                s.send(0, CLOUD, "position 0 0.5", "seed 17", "spray",
                       receiver=r)
            else:
                s.send(0, CLOUD, "spray", receiver=r)
        s.create_object(3)
        for r in ("a", "shared", "b"):
            s.send(4, "spray", receiver=r)
        # A pitch cloud from the largest float seed, then the shared
        # sequence again where it stands.
        s.send(0, CLOUD, "setscale 100 200 300 400", "pitchdev 0.5",
               "position 0.2 0.7", "seed 4294967040", "pitchspray", "seed",
               "spray", receiver="back")
        r = s.run(3200)
        s.check(self, r)
        self.assertEqual(r.rec["aL"], r.rec["bL"])
        self.assertEqual(r.rec["aR"], r.rec["bR"])
        self.assertNotEqual(r.rec["aL"], r.rec["sharedL"])
        # The seeded cloud's bits, the same on every platform and Pd.
        self.assertEqual((digest(r.rec["aL"]), digest(r.rec["aR"])),
                         ("6331d83faa85a377", "973a6c9bb413bfa0"))

    def test_bad_seeds_are_refused_and_change_nothing(self):
        s = Scenario(WAVE, WINDOW, receivers=("d",))
        s.send(0, CLOUD, "seed 3")
        for bad in ("seed -1", "seed 1.5", "seed 4294967296", "seed 1e30",
                    "seed 1 2", "seed foo"):
            s.send(0, bad)
        s.patch.send_computed(0, "seed $1", "sqrt(-1)")
        s.raw(0, None, REFUSED)
        s.patch.send_computed(0, "seed $1", "pow(10, 39)")
        s.raw(0, None, REFUSED)
        s.send(0, "spray")
        r = s.run(2560)
        s.check(self, r)
        self.assertEqual(r.console, [REFUSED] * 8)


if __name__ == "__main__":
    unittest.main()
