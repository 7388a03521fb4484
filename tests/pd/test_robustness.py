"""Faults found by the sanitized suite, the fuzzer and the soak, each shown
in the real Pd."""
import math
import unittest

import pdharness
from pdharness import Patch, ones, PdTestCase

# The rate the tests that need one ask for, their samples worked out at it
# (Pd starts at 48000 Hz by itself from 0.56 on).
RATE = 44100

LOW = "lowblock: aborted grain with 100.000000 frequency"
GAVE_UP = "error: %s: gave up after 4096 dropped grains"
# Durations of 1e8 ms, 4.41e9 samples, do not fit 32 bits: skipped.
TOO_LONG = "grist %d 1000 220 880 0.1 0.9 0.1 1 1e+08 1e+08"


class DroppedGrains(PdTestCase):
    def test_a_cloud_of_dropped_grains_gives_up_at_the_bound(self):
        # Every grain of these clouds frees its slot again at once, dropped
        # by the low block or skipped for its duration: events 2147483648
        # saturates, and without the bound the cloud would loop (and print)
        # for ever and hang the scheduler.
        cases = []
        for events, lines, gave_up in [(10, 10, False), (4096, 4096, False),
                                       (4097, 4096, True),
                                       (2147483648, 4096, True)]:
            cases.append(("pitchspray", ["setscale 100 200", "lowblock 1000",
                                         "events %d" % events],
                          [LOW] * lines, gave_up))
        for events, gave_up in [(4096, False), (2147483648, True)]:
            cases.append(("spray", [TOO_LONG % events], [], gave_up))
        for cloud, setup, lines, gave_up in cases:
            with self.subTest(cloud=cloud, setup=setup):
                p = Patch()
                p.array("waveform", ones(44100))
                p.array("window", ones(64))
                p.devuziz()
                p.send(0, *setup, cloud, "info")
                r = p.run()
                expected = lines + ([GAVE_UP % cloud] if gave_up else [])
                self.assertEqual(r.console[:-3], expected)
                self.assertEqual(r.console[-3], "0 active grains")


def snapshots(p, source, blocks):
    """Prints outlet 0 of `source` after each of `blocks` as "out: value".
    (tabwrite~ records infinities and not-a-number as 0.)"""
    snap = p.obj("snapshot~")
    show = p.obj("print out")
    bang = p.obj("r snap")
    p.connect(source, 0, snap, 0)
    p.connect(bang, 0, snap, 0)
    p.connect(snap, 0, show, 0)
    for b in blocks:
        p.at(b, "snap bang")


class Draws(PdTestCase):
    def test_amplitude_bounds_whose_span_overflows_a_float(self):
        # -2e38 to 2e38: the span, 4e38, is infinite as a float, which made
        # the drawn amplitude infinite (or not a number) and so the outlet.
        p = Patch()
        p.array("waveform", ones(64))
        p.array("window", ones(64))
        d = p.devuziz()
        p.send(0, "grist 1 0 440 440 0.5 0.5 -2e+38 2e+38 2 2", "spray")
        snapshots(p, d, [1])
        r = p.run()
        value = float(r.console[0].split(": ")[1])
        self.assertTrue(math.isfinite(value), r.console)
        self.assertLess(abs(value), 2e38)


class LongGrains(PdTestCase):
    def test_a_long_grain_ends_under_one_sample_blocks(self):
        # A grain of 800000 ms reads a one-sample window with a step of
        # 1/35280000 per sample. Near the window's end, a block of one
        # sample advances the position by less than half a float step, so
        # rounding at the block end lost it every time: the grain stood
        # still and sounded for ever.
        p = Patch()
        p.array("waveform", ones(64))
        p.array("window", ones(1))
        p.obj("pd sub")
        p.at(0, "pd-sub obj 10 10 r d")
        p.at(0, "pd-sub obj 10 10 devuziz~")
        p.at(0, "pd-sub connect 0 0 1 0")
        p.at(0, "pd dsp 0")
        p.at(0, "pd dsp 1")  # a chain with the new box in it
        p.send(1, "grain 800000 440 1 0.5")
        # 34.88 million samples in blocks of 64, then one-sample blocks.
        late = 545000
        p.at(late, "pd-sub obj 10 10 block~ 1")
        p.at(late, "pd dsp 0")
        p.at(late, "pd dsp 1")
        p.send(late + 1, "info")
        p.send(late + 12000, "info")  # 768000 samples later
        r = p.run(rate=RATE)
        active = [l for l in r.console if l.endswith("active grains")]
        self.assertEqual(active, ["1 active grains", "0 active grains"])


class SanitizerReports(unittest.TestCase):
    def test_a_finding_fails_the_run_even_when_pd_finishes(self):
        # pd runs the patch to its end; the wrapper then acts as the
        # sanitizers do on a finding: their exit code, or a report line.
        for tail in ['exit 86',
                     'echo "==1==ERROR: AddressSanitizer: heap-use-after-free"'
                     ' >&2']:
            with self.subTest(tail=tail):
                saved = pdharness.PD_WRAP
                pdharness.PD_WRAP = ["sh", "-c", '"$@"; ' + tail, "wrap"]
                try:
                    with self.assertRaisesRegex(AssertionError,
                                                "sanitizer report"):
                        Patch().run()
                finally:
                    pdharness.PD_WRAP = saved


if __name__ == "__main__":
    unittest.main()
