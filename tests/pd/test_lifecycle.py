"""Loading the class, creating objects: the credit line, the creation
arguments, the defaults and their conversion at Pd's rate, deletion."""

import math
import os
import shutil
import subprocess
import tempfile
import unittest

import pdharness
from devuziz_model import PAN_ANGLE, GrainModel, f32
from pdharness import (FAKE_EPOCH, Patch, PdTestCase, c_rand_sequence,
                       ones, ramp)

# The rate the tests that need one ask for, their samples worked out at it
# (Pd starts at 48000 Hz by itself from 0.56 on).
RATE = 44100

CREDIT = "devuziz~ by the vorrelin developers  -{Ormsbrook 2.0}-"

# Bytes of one slot of the grain pool.
GRAIN_BYTES = 52
# Preloaded into pd: refuses the one allocation of the grain pool's size
# (by default 512 slots), which nothing else in Pd asks for.
FAILING_CALLOC = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <string.h>
void *calloc(size_t n, size_t size) {
  static void *(*real)(size_t, size_t);
  static char early[4096];
  static int looking;
  if (n * size == POOL_BYTES) return NULL;
  if (!real) {
    if (looking) return memset(early, 0, sizeof early);  /* dlsym's own */
    looking = 1;
    real = (void *(*)(size_t, size_t))dlsym(RTLD_NEXT, "calloc");
    looking = 0;
  }
  return real(n, size);
}
"""


def boundrand(r, lower, upper):
    """One cloud draw from the generator value r, between 32-bit bounds."""
    lower, upper = f32(lower), f32(upper)
    return lower + (r % 32767) / 32767.0 * f32(upper - lower)


class Lifecycle(PdTestCase):
    def test_credit_line_once_per_load(self):
        p = Patch()
        p.dsp = False
        for i in range(3):
            p.devuziz(receiver="d%d" % i)
        sub = p.subpatch("more")
        sub.devuziz(receiver="d3")
        r = p.run(blocks=0)  # without DSP no block is ever computed
        self.assertEqual([l for l in r.lines if l.startswith("devuziz~")],
                         [CREDIT])
        self.assertEqual(r.console, [])

    def test_creation_arguments_name_the_tables(self):
        cases = [("", "waveform", "window"), ("foo", "foo", "window"),
                 ("3 bar", "waveform", "bar"), ("foo bar baz", "foo", "bar"),
                 ("foo 7", "foo", "window")]
        p = Patch()
        p.dsp = False  # no binding, so no lines about missing arrays
        expected = []
        for i, (args, wave, window) in enumerate(cases):
            p.devuziz(args, receiver="d%d" % i)
            p.send(0, "info", receiver="d%d" % i)
            expected += ["0 active grains", "wavename " + wave,
                         "windowname " + window]
        self.assertConsole(p.run(blocks=0), expected)

    def test_defaults_converted_at_pds_rate(self):
        # One grain of a default cloud: its onset, length, pan, amplitude
        # and step come from the default bounds in samples at Pd's rate.
        W, L = 64, 64
        for rate in (44100, 48000, 22050):
            with self.subTest(rate=rate):
                r1, r2, r3, r4, r5 = c_rand_sequence(FAKE_EPOCH, 5)
                k = 0.001 * rate
                delay = math.trunc(boundrand(r1, 0, math.trunc(1000 * k)))
                duration = math.trunc(boundrand(r2, 150 * k, 750 * k))
                pan = boundrand(r3, 0.1, 0.9)
                model = GrainModel(dict(waveform=ramp(L), window=ones(W)),
                                   rate=rate)
                model.write(
                    delay=delay, duration=duration,
                    amplitude=boundrand(r4, 0.1, 1),
                    left_gain=math.cos(pan * PAN_ANGLE),
                    right_gain=math.sin(pan * PAN_ANGLE),
                    env_increment=W / duration,
                    increment=L * boundrand(r5, 220, 880) / rate)
                frames = delay + duration + 64
                blocks = -(-frames // 64)
                model.run(blocks)

                p = Patch()
                p.array("waveform", ramp(L))
                p.array("window", ones(W))
                d = p.devuziz()
                p.send(0, "events 1", "spray")
                p.record(d, 0, "L", blocks * 64)
                p.record(d, 1, "R", blocks * 64)
                r = p.run(rate=rate)
                self.assertConsole(r, [])
                self.assertEqual(r.rec["L"], model.left)
                self.assertEqual(r.rec["R"], model.right)

    @unittest.skipIf(os.environ.get("DEVUZIZ_SANITIZED"),
                     "the sanitizers' allocator takes calloc before the shim")
    @unittest.skipIf(pdharness.WINDOWS, "Windows Pd takes its memory from "
                     "the Microsoft C library, which no preloaded shim "
                     "replaces")
    def test_creation_fails_cleanly_without_memory(self):
        # A cross build's tests name the compiler for its Pd's processor.
        compiler = (os.environ.get("DEVUZIZ_TEST_CC") or shutil.which("cc")
                    or shutil.which("gcc"))
        if not compiler:
            self.skipTest("no C compiler to build the allocation shim")
        tmp = tempfile.mkdtemp(prefix="devuziz-shim-")
        self.addCleanup(shutil.rmtree, tmp)
        # the default pool, and the largest one -grains allocates
        for args, slots in (("", 512), ("-grains 65536", 65536)):
            with self.subTest(args=args):
                self.creation_fails(compiler, tmp, args, slots)

    def creation_fails(self, compiler, tmp, args, slots):
        source = os.path.join(tmp, "shim%d.c" % slots)
        shim = os.path.join(tmp, "shim%d.so" % slots)
        with open(source, "w") as f:
            f.write(FAILING_CALLOC)
        subprocess.run([compiler, "-shared", "-fPIC", "-o", shim, source,
                        "-DPOOL_BYTES=%d" % (slots * GRAIN_BYTES), "-ldl"],
                       check=True)
        p = Patch()
        p.dsp = False
        p.devuziz(args)
        saved = pdharness.PD_WRAP
        pdharness.PD_WRAP = ["env", "LD_PRELOAD=" + shim]
        try:
            with self.assertRaisesRegex(AssertionError,
                                        "could not be created") as caught:
                p.run(blocks=0, fake_time=None)
        finally:
            pdharness.PD_WRAP = saved
        box = ("devuziz~ " + args).strip()
        if pdharness.pd_version() < (0, 54):
            self.assertIn("error: devuziz~: out of memory for the grain pool\n"
                          "verbose(0): %s\nverbose(1): ... couldn't create"
                          % box, str(caught.exception))
        else:  # Pd's own lines are worded anew from 0.54 on
            self.assertIn("error: devuziz~: out of memory for the grain pool\n"
                          "%s\nerror: ... couldn't create" % box,
                          str(caught.exception))

    def test_dsp_message_from_a_patch_does_not_reach_the_hook(self):
        p = Patch()
        p.array("waveform", ones(64))
        p.array("window", ones(64))
        d = p.devuziz()
        p.send(0, "dsp", "dsp 1 2", "grain 1 440 1 0")
        p.record(d, 0, "L", 64)
        r = p.run(rate=RATE)
        bad = "error: bad arguments for message 'dsp' to object 'devuziz~'"
        self.assertConsole(r, [bad, bad])
        self.assertEqual(r.rec["L"], ones(44) + [0.0] * 20)

    def test_a_box_made_while_dsp_runs(self):
        # Pd 0.57 puts it into the chain at once, so one without its arrays
        # says so then; older Pds at the next chain build (here DSP
        # switched off and on), where 0.57 says it again.
        p = Patch()
        p.array("waveform", ones(64))
        p.array("window", ones(64))
        p.at(3, "pd-test.pd obj 10 10 devuziz~ nosuch window")
        p.at(6, "pd dsp 0")
        p.at(6, "pd dsp 1")
        r = p.run(blocks=3)
        said = ["error: devuziz~: nosuch: no such array",
                "You need some valid buffers"]
        at_once = pdharness.pd_version() >= (0, 57, 0)
        self.assertConsole(r, said * (2 if at_once else 1))

    def test_deleting_sounding_objects(self):
        p = Patch()
        p.array("waveform", ones(64))
        p.array("window", ones(64))
        sub = p.subpatch("doomed")
        sub.devuziz(receiver="gone")
        sub.devuziz(receiver="gone")
        d = p.devuziz()
        p.send(0, "grain 100 440 1 0", receiver="gone")
        p.send(0, "grain 100 440 1 0")
        p.at(2, "pd-doomed clear")
        p.send(2, "info")
        p.record(d, 0, "L", 256)
        r = p.run()
        self.assertConsole(r, ["1 active grains", "wavename waveform",
                               "windowname window"])
        self.assertEqual(r.rec["L"], ones(256))


if __name__ == "__main__":
    unittest.main()
