import unittest
from pdharness import Patch, ones, ramp, PdTestCase


class Smoke(PdTestCase):
    def test_one_grain_reads_the_ramp(self):
        p = Patch()
        p.array("waveform", ramp(64))
        p.array("window", ones(64))
        d = p.devuziz()
        p.send(0, "grain 1 689.0625 1 0")
        p.record(d, 0, "L", 128)
        r = p.run()
        self.assertConsole(r, [])
        self.assertEqual(r.rec["L"][:45], ramp(44) + [0.0])


if __name__ == "__main__":
    unittest.main()
