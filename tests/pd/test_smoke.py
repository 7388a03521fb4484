import unittest
from pdharness import Patch, ones, ramp, PdTestCase

# The rate the tests that need one ask for, their samples worked out at it
# (Pd starts at 48000 Hz by itself from 0.56 on).
RATE = 44100


class Smoke(PdTestCase):
    def test_one_grain_reads_the_ramp(self):
        p = Patch()
        p.array("waveform", ramp(64))
        p.array("window", ones(64))
        d = p.devuziz()
        p.send(0, "grain 1 689.0625 1 0")
        p.record(d, 0, "L", 128)
        r = p.run(rate=RATE)
        self.assertConsole(r, [])
        self.assertEqual(r.rec["L"][:45], ramp(44) + [0.0])


if __name__ == "__main__":
    unittest.main()
