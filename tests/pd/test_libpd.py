"""devuziz~ inside a host built on libpd (tests/hosts/libpd_host.cpp), loaded
from the build folder as an embedding app or plugin loads an external: the same
patches give the samples and console lines the real Pd gives. With the
multi-instance libpd (a DEVUZIZ_PDINSTANCE build), each patch runs in an
instance of its own, with its own objects and tables of the same names,
the instances processed in turns or each on a thread of its own (under
ThreadSanitizer in the sanitized build)."""

import os
import unittest

import pdharness
from pdharness import Patch, PdTestCase, ramp, run_libpd

MULTI = bool(os.environ.get("DEVUZIZ_PDINSTANCE"))
# The real Pd loads the regular build of the external; a multi-instance
# build's loads only in multi-instance Pd.
REFERENCE = os.environ.get("DEVUZIZ_REFERENCE_BUILD_DIR")
BLOCKS = 40


def dense_cloud(scale=1.0, length=512, first=0):
    """Grains from messages alone: every block from `first` on, six new
    ones of 5 to 40 ms in each read mode in turn, up to about 160 sounding
    at once, over a ramp table times `scale`."""
    p = Patch()
    p.array("waveform", [scale * v for v in ramp(length)])
    p.array("window", [1.0 - abs(i - 63.5) / 64 for i in range(128)])
    d = p.devuziz()
    for b in range(first, BLOCKS):
        p.send(b, "interpolate %d" % (b % 3))
        for k in range(6):
            n = 6 * b + k
            p.send(b, "grain %d %r %r %r" % (5 + n % 36, 50.0 + 37.5 * n,
                                             0.1 + 0.01 * (n % 50),
                                             (n % 11) / 10.0))
    p.record(d, 0, "L", BLOCKS * 64)
    p.record(d, 1, "R", BLOCKS * 64)
    return p


def pinned_cloud(scale=1.0, first=1, seed=None):
    """A random cloud and a scale cloud, drawn with the clock pinned (or
    from the object's own generator, with a seed), from block `first` on
    (while the host processes blocks)."""
    p = Patch()
    p.array("waveform", [scale * v for v in ramp(256)])
    p.array("window", [1.0] * 64)
    d = p.devuziz()
    if seed is not None:
        p.send(first, "seed %d" % seed)
    p.send(first, "grist 40 20 220 880 0.1 0.9 0.1 1 1 8", "spray")
    p.send(first + 4, "setscale 100 250 300 475", "pitchdev 0.3", "pitchspray")
    p.record(d, 0, "L", 20 * 64)
    p.record(d, 1, "R", 20 * 64)
    return p


def in_pd(patch):
    # at the libpd host's rate
    return patch.run(build_dir=REFERENCE, rate=44100)


class Host(PdTestCase):
    def assertSameRun(self, got, want):
        self.assertEqual(want.console, [])  # not a line from these patches
        self.assertEqual(got.console, want.console)
        self.assertEqual(got.rec, want.rec)
        self.assertTrue(any(any(v) for v in want.rec.values()))


@unittest.skipUnless(pdharness.LIBPD_HOST, "no libpd host in this build")
@unittest.skipIf(MULTI, "the single-instance libpd's test")
class Libpd(Host):
    def test_clouds_as_in_pd(self):
        for name, patch in (("dense", dense_cloud()),
                            ("pinned clock", pinned_cloud()),
                            ("seeded", pinned_cloud(seed=4294967040))):
            with self.subTest(name):
                self.assertSameRun(run_libpd([patch])[0], in_pd(patch))


@unittest.skipUnless(pdharness.LIBPD_HOST and MULTI,
                     "no multi-instance libpd host in this build")
class MultiInstance(Host):
    def test_instances_in_turns_each_as_in_pd(self):
        # One instance draws a cloud while the other plays grains from
        # messages: the process's one rand() serves both (see
        # docs/platforms.md), and only one draws from it.
        patches = [dense_cloud(), pinned_cloud(scale=-0.5)]
        for got, patch in zip(run_libpd(patches), patches):
            self.assertSameRun(got, in_pd(patch))

    def test_instances_on_threads_each_as_in_pd(self):
        # Four instances, each on its own thread, every one loading tables
        # of the same names, playing grains and drawing clouds at once;
        # what the messages alone play is compared (the draws of four
        # clouds at once come from the one generator in no fixed order).
        patches = [dense_cloud(scale=k + 1, length=256 + 64 * k, first=k)
                   for k in range(4)]
        for p in patches:
            p.devuziz(receiver="c")
            p.send(2, "grist 30 10 220 880 0.1 0.9 0.1 1 1 4", "spray",
                   receiver="c")
            p.send(9, "spray", receiver="c")
        for got, patch in zip(run_libpd(patches, threads=True), patches):
            self.assertSameRun(got, in_pd(patch))

    def test_seeded_clouds_in_every_instance_at_once(self):
        # With seeds of their own, clouds in every instance, in turns and
        # on threads, draw what each draws alone in the real Pd.
        for threads in (False, True):
            patches = [pinned_cloud(scale=k + 1, seed=k) for k in range(4)]
            with self.subTest(threads=threads):
                for got, patch in zip(run_libpd(patches, threads=threads),
                                      patches):
                    self.assertSameRun(got, in_pd(patch))


if __name__ == "__main__":
    unittest.main()
