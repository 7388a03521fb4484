"""The per-block routine stays real-time safe in the real Pd: under a storm
of messages and table changes, callgrind collects only inside it (and what
it calls), and every function seen there must be the object's own code or a
plain memory or math routine of the C library: no allocator, lock, console
output or other call into the system, and no system call at all."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import pdharness
from pdharness import Patch, ramp, ones

# What the per-block routine may reach outside the object: the C library's
# memory and math routines, and the dynamic linker resolving them once.
ALLOWED = re.compile(
    r"^(__)?(mem(set|cpy|move)|(sin|cos|sincos|floor|ceil|trunc|round|"
    r"lrint|exp|log|pow|fmod|ldexp|scalbn)f?)(_\w+)?(@GLIBC_[\d.]+)?$|"
    r"^_dl_runtime_resolve|^_dl_fixup$|^_dl_lookup_symbol_x$|^do_lookup_x$|"
    r"^check_match$|^strcmp$|^_dl_name_match_p$")
BLOCKS = 700


def storm():
    """Three objects (Pd's block, 1 sample and 2048 samples at twice the
    rate) under clouds, grains, rebinding, resizing and rewriting of their
    tables, read modes, mute and DSP restarts, block after block."""
    p = Patch()
    p.array("waveform", ramp(2048))
    p.array("window", ones(1024))
    p.array("wave2", ramp(300))
    p.array("win2", ones(77))
    p.devuziz()
    for name, block in (("one", "1"), ("big", "2048 1 2")):
        sub = p.subpatch(name, block)
        sub.devuziz(receiver=name)
    targets = ["d", "one", "big"]
    cloud = "grist 512 %d 100 2000 0 1 0.1 0.2 %d %d"
    for b in range(0, BLOCKS - 20):
        r = targets[b // 12 % 3]
        step = b % 12
        if step == 0:
            p.send(b, cloud % (b % 50, 1 + b % 7, 5 + b % 90), "spray",
                   receiver=r)
        elif step == 1:
            p.send(b, "setscale 100 200 300 400 500 600", "constrain_scale 1",
                   "pitchdev 0.2", "pitchspray", receiver=r)
        elif step == 2:
            p.send(b, "grain 20 440 0.5 0.5", "interpolate %d" % (b // 12 % 3),
                   receiver=r)
        elif step == 3:
            pair = ["waveform window", "wave2 win2", "nosuch win2",
                    "waveform window"][b // 12 % 4]
            p.send(b, "setbuf " + pair, receiver=r)
        elif step == 4:
            size = [1, 5000, 64, 2048][b // 12 % 4]
            p.at(b, "wave2 resize %d" % size)
            p.at(b, "win2 resize %d" % (size // 2 + 1))
        elif step == 5:
            p.send(b, "mute %d" % (b // 12 % 2), "steady %d" % (b // 24 % 2),
                   receiver=r)
        elif step == 6:
            p.at(b, "waveform const 0.25")
            p.at(b, "wave2 0 1 2 3 4 5")
        elif step == 7 and b % 96 == 7:
            p.at(b, "pd dsp 0")
            p.at(b, "pd dsp 1")
        elif step == 8:
            p.send(b, "transpose 1.5", "events 300", "spray", "info",
                   receiver=r)
    return p


def collected(out):
    """(object file, function) of every function that ran while callgrind
    collected, and the system calls made there (on lines of their own, with
    no instructions)."""
    seen, ob, fn, events, syscalls = set(), None, None, [], 0
    call = False  # the next cost line is a call's inclusive cost
    for line in open(out):
        if line.startswith("calls="):
            call = True
        elif line.startswith("events:"):
            events = line.split()[1:]
        elif line.startswith("ob="):
            ob = line[3:].strip()
        elif line.startswith("fn="):
            fn = line[3:].strip()
        elif line[:1].isdigit() or line[:1] in "+-*":
            # Only a function's own cost counts: its callers outside the
            # routine carry nothing but the inclusive cost of their calls.
            cost = dict(zip(events, map(int, line.split()[1:])))
            if not call and fn:
                if cost.get("Ir", 0) > 0:
                    seen.add((ob, fn))
                syscalls += cost.get("sysCount", 0)
            call = False
    return seen, syscalls, events


@unittest.skipIf(os.environ.get("DEVUZIZ_SANITIZED"),
                 "callgrind runs the plain build only")
@unittest.skipIf(pdharness.WINE, "callgrind cannot follow Windows Pd under "
                 "Wine (the same code runs natively on Linux)")
@unittest.skipIf(pdharness.EMULATOR and not pdharness.WINE,
                 "callgrind cannot look inside an emulated processor")
class RealtimeSafety(unittest.TestCase):
    maxDiff = None

    def test_the_per_block_routine_calls_nothing_unsafe(self):
        outdir = tempfile.mkdtemp(prefix="devuziz-rt-")
        path = os.path.join(outdir, "storm.pd")
        with open(path, "w") as f:
            f.write(storm().text(BLOCKS, outdir))
        out = os.path.join(outdir, "callgrind.out")
        cmd = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
               "--collect-atstart=no", "--toggle-collect=devuziz_perform*",
               "--collect-systime=yes", "--compress-strings=no",
               "--compress-pos=no", pdharness.PD, "-nogui", "-nosound",
               "-nomidi", "-nrt", "-noprefs", "-batch", "-stderr", "-r",
               "44100", "-path", os.path.abspath(pdharness.BUILD_DIR), path]
        proc = subprocess.run(cmd, cwd=outdir, capture_output=True,
                              text=True, timeout=900)
        log = proc.stdout + proc.stderr
        self.assertIn(pdharness.SENTINEL, log, log[-3000:])
        self.assertNotIn("couldn't create", log)
        seen, syscalls, events = collected(out)
        own = {fn for ob, fn in seen if ob.endswith("devuziz~.pd_linux")}
        # The routine really ran.
        self.assertTrue(any(fn.startswith("devuziz_perform(") for fn in own),
                        sorted(seen))
        foreign = sorted("%s in %s" % (fn, os.path.basename(ob or "?"))
                         for ob, fn in seen
                         if fn not in own and not ALLOWED.match(fn))
        self.assertEqual(foreign, [], "called from the per-block routine")
        self.assertIn("sysCount", events)
        self.assertEqual(syscalls, 0, "system calls from the per-block routine")
        if not os.environ.get("DEVUZIZ_KEEP_OUTPUT"):
            shutil.rmtree(outdir, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
