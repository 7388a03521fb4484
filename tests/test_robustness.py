"""Faults found by the sanitized suite, the fuzzer and the soak, each shown
in the real Pd."""
import unittest
from pdharness import Patch, ones, ramp, PdTestCase

LOW = "lowblock: aborted grain with 100.000000 frequency"
GAVE_UP = "error: pitchspray: gave up after 4096 grains dropped by the blocks"


class DroppedGrains(PdTestCase):
    def test_a_scale_cloud_of_dropped_grains_gives_up_at_the_bound(self):
        # Every grain of this cloud is dropped by the low block and frees
        # its slot again at once: events 2147483648 saturates, and without
        # the bound the cloud would print for ever and hang the scheduler.
        cases = [(10, 10, False), (4096, 4096, False), (4097, 4096, True),
                 (2147483648, 4096, True)]
        for events, lines, gave_up in cases:
            with self.subTest(events=events):
                p = Patch()
                p.array("waveform", ones(44100))
                p.array("window", ones(64))
                p.devuziz()
                p.send(0, "setscale 100 200", "lowblock 1000",
                       "events %d" % events, "pitchspray", "info")
                r = p.run()
                expected = [LOW] * lines + ([GAVE_UP] if gave_up else [])
                self.assertEqual(r.console[:-3], expected)
                self.assertEqual(r.console[-3], "0 active grains")


if __name__ == "__main__":
    unittest.main()
