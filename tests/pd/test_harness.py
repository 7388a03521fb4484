"""The harness itself: a broken one must not report green."""

import math
import os
import subprocess
import time
import unittest

import pdharness
from devuziz_model import f32
from pdharness import Patch, PdTestCase, ones, tabwrite_zeroes_nonfinite

# The rate the tests that need one ask for, their samples worked out at it
# (Pd starts at 48000 Hz by itself from 0.56 on).
RATE = 44100


class Harness(PdTestCase):
    def test_recordings_are_bit_exact_and_flag_non_finite_samples(self):
        p = Patch()
        p.array("waveform", [2.0] * 64)
        p.array("window", ones(64))
        d = p.devuziz()
        p.record(p.obj("sig~ 0.1"), 0, "tenth", 64)
        # 3e38 * 2 overflows a 32-bit outlet sample: tabwrite~ keeps 0
        p.send(0, "grain 1 440 3e38 0")
        p.record(d, 0, "L", 64)
        p.record_nonfinite(d, 0, "flags", 64)
        r = p.run(rate=RATE)
        self.assertEqual(r.rec["tenth"], [f32(0.1)] * 64)
        if tabwrite_zeroes_nonfinite():
            self.assertEqual(r.rec["L"], [0.0] * 64)
        else:
            self.assertEqual(r.rec["L"], [math.inf] * 44 + [0.0] * 20)
        self.assertEqual(r.rec["flags"], ones(44) + [0.0] * 20)

    def test_a_box_that_cannot_be_created_fails(self):
        p = Patch()
        p.obj("devuziz-no-such-class~")
        with self.assertRaisesRegex(AssertionError, "could not be created"):
            p.run()

    def test_a_patch_that_never_finishes_fails_and_ends_pd(self):
        p = Patch()
        p.dsp = False  # no block is ever computed, so block 1 never comes
        saved, pdharness.TIMEOUT = pdharness.TIMEOUT, 2
        try:
            with self.assertRaises(subprocess.TimeoutExpired) as caught:
                p.run()
        finally:
            pdharness.TIMEOUT = saved
        # pd itself is gone, not only the process that started it
        path = caught.exception.cmd[-1]
        self.assertTrue(path.endswith("test.pd"), path)
        time.sleep(0.2)
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    cmdline = f.read().decode(errors="replace")
            except OSError:
                continue
            self.assertNotIn(path, cmdline)

if __name__ == "__main__":
    unittest.main()
