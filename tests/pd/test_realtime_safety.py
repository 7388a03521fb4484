"""The per-block routine stays real-time safe in the real Pd: under a storm
of messages and table changes, callgrind collects only inside it (and what
it calls), and every function seen there must be the object's own code or a
plain memory or math routine of the C library: no allocator, lock, console
output or other call into the system, and no system call at all."""
import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import pdharness
from pdharness import Patch, ramp, ones

# What the per-block routine may reach outside the object: the C library's
# memory and math routines, the dynamic linker resolving them once, and
# Pd's logical clock (a read of one number), where a trigger grain meets
# the scan head.
ALLOWED = re.compile(
    r"^(__)?(mem(set|cpy|move)|(sin|cos|sincos|floor|ceil|trunc|round|"
    r"lrint|exp|log|pow|fmod|fmin|ldexp|scalbn|ilogb)f?)(_\w+)?"
    r"(@GLIBC_[\d.]+)?$|"
    r"^_dl_runtime_resolve|^_dl_fixup$|^_dl_lookup_symbol_x$|^do_lookup_x$|"
    r"^check_match$|^strcmp$|^_dl_name_match_p$|^__ieee754_ilogbf?$|"
    r"^clock_gettimesince$")
BLOCKS = 700


def storm():
    """Three objects (Pd's block, 1 sample and 2048 samples at twice the
    rate), and three of other outlets (a ring of 8 with a larger pool, one
    multichannel outlet of 8 where Pd has them, mono), three with trigger
    and head inlets (a phasor scrub, a pulse storm into a small pool, a
    head alone, all fed wild signals at times), a stereo source recording
    from two inlets, under clouds,
    grains, rebinding, resizing and rewriting of their tables, read modes,
    mute, recording and DSP restarts, block after block."""
    p = Patch()
    p.array("waveform", ramp(2048))
    p.array("window", ones(1024))
    p.array("wave2", ramp(300))
    p.array("win2", ones(77))
    # every object records its inlet at times: noise, with not-a-number
    # and infinities in it
    for where, receiver, flags in [(p, "d", "")] + [
            (p.subpatch(name, block), name, "")
            for name, block in (("one", "1"), ("big", "2048 1 2"))] + [
            (p, "ring", "-channels 8 -ring -grains 2048"),
            (p, "mc", "-channels 8 -mc"), (p, "mono", "-channels 1")]:
        d = where.devuziz(flags, receiver=receiver)
        noise = where.obj("noise~")
        wild = where.obj("expr~ if($v1 > 0.9 \\, sqrt(-1) \\, "
                         "if($v1 < -0.9 \\, pow(10 \\, 39) \\, $v1))")
        where.connect(noise, 0, wild, 0)
        where.connect(wild, 0, d, 0)
    # the phasor scrub; noise as a trigger rises about every other sample
    scrub = p.devuziz("-trigger -head -seed 3", receiver="scrub")
    phasor = p.obj("phasor~ 0.5")
    pulses = p.obj("expr~ fmod($v1 * 400 \\, 1) - 0.5")
    p.connect(phasor, 0, pulses, 0)
    p.connect(pulses, 0, scrub, 1)
    p.connect(phasor, 0, scrub, 2)
    storm_ = p.devuziz("-trigger -grains 16 -channels 8 -head",
                       receiver="pulses")
    noise = p.obj("noise~")
    wild = p.obj("expr~ if($v1 > 0.95 \\, sqrt(-1) \\, "
                 "if($v1 < -0.95 \\, pow(10 \\, 39) \\, $v1 * 3))")
    p.connect(noise, 0, wild, 0)
    p.connect(wild, 0, storm_, 1)
    p.connect(wild, 0, storm_, 2)
    head = p.devuziz("-head", receiver="head")
    p.connect(wild, 0, head, 1)
    # band-limited reads from levels made undisturbed (about 310 blocks),
    # then kept busy with clouds pitched up, forwards and backwards
    p.array("blwave", ramp(2048))
    p.array("blwindow", ones(512))
    p.devuziz("blwave blwindow", receiver="levels")
    p.send(0, "interpolate 3", receiver="levels")
    for b in range(400, BLOCKS - 20, 10):
        p.send(b, "grist 200 30 100 2000 0 1 0.1 0.2 5 60",
               "speed %s" % ("1.5 40" if b % 20 else "-30 -1.2"), "spray",
               receiver="levels")
    # a stereo source recording from its second inlet, its right array
    # resized under it
    stereo = p.devuziz("waveform window -right wave2 -trigger -channels 4",
                       receiver="stereo")
    p.connect(wild, 0, stereo, 1)
    p.connect(pulses, 0, stereo, 2)
    targets = ["d", "one", "big", "ring", "mc", "mono", "scrub", "pulses",
               "head", "stereo"]
    cloud = "grist 512 %d 100 2000 0 1 0.1 0.2 %d %d"
    for b in range(0, BLOCKS - 20):
        r = targets[b // 12 % len(targets)]
        step = b % 12
        if step == 0:
            p.send(b, cloud % (b % 50, 1 + b % 7, 5 + b % 90), "spray",
                   receiver=r)
        elif step == 1:
            p.send(b, "setscale 100 200 300 400 500 600", "constrain_scale 1",
                   "pitchdev 0.2", "pitchspray", receiver=r)
        elif step == 2:
            p.send(b, "grain 20 440 0.5 0.5", "interpolate %d" % (b // 12 % 4),
                   "prepare" if b % 48 == 2 else "info", receiver=r)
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
        elif step == 9:
            p.send(b, "record %d" % (b // 24 % 4 != 3),
                   "lag %d %d" % (b % 5, 10 + b % 40), "spray",
                   "grain 30 300 0.5 0.5", receiver=r)
        elif step == 10:
            p.send(b, "seed %d" % b if b % 24 < 12 else "seed",
                   "speed 0.5 2" if b % 48 < 24 else "grist 10 50 100 900 "
                   "0 1 0.1 1 5 80", "position -0.1 0.1", "spray",
                   receiver=r)
        elif step == 11:
            p.send(b, "width %s" % [0, 1, 0.5, 0.25][b // 12 % 4],
                   "right" if b % 36 == 11 else "right wave2", "spray",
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
        # Through whatever starts Pd: a `pd` that is a script (a wrapper
        # around a Pd built elsewhere) would leave callgrind in the shell,
        # which then collects nothing. One file a process.
        out = os.path.join(outdir, "callgrind.out.%p")
        cmd = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
               "--trace-children=yes",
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
        seen, syscalls, events = set(), 0, []
        for path in glob.glob(out.replace("%p", "*")):
            s, calls, e = collected(path)
            seen |= s
            syscalls += calls
            events = events or e
        own = {fn for ob, fn in seen if ob.endswith(pdharness.EXTERNAL)}
        # The routine really ran.
        self.assertTrue(any(fn.startswith("devuziz_perform(") for fn in own),
                        sorted(seen))
        # and so did the trigger grains, those the head signal placed,
        # band-limited reads from levels and the stereo kernels
        for part in ("start_grains(", "place_waiting_grains(",
                     "render_level_grain(", "render_stereo_kernel<"):
            self.assertTrue(any(part in fn for fn in own), (part, sorted(own)))
        foreign = sorted("%s in %s" % (fn, os.path.basename(ob or "?"))
                         for ob, fn in seen
                         if fn not in own and not ALLOWED.match(fn))
        self.assertEqual(foreign, [], "called from the per-block routine")
        self.assertIn("sysCount", events)
        self.assertEqual(syscalls, 0, "system calls from the per-block routine")
        if not os.environ.get("DEVUZIZ_KEEP_OUTPUT"):
            shutil.rmtree(outdir, ignore_errors=True)


# How a function leaves for other code, per architecture: calls, system
# calls and traps, and (checked apart) branches out of the function.
LEAVES = {
    "x86_64": re.compile(r"^(call|syscall|sysenter|int3?|ud2)\b"),
    "aarch64": re.compile(r"^(bl|blr|svc|hvc|brk)\b"),
}
BRANCH = {"x86_64": re.compile(r"^(jmp|j[a-z]+)\s+(\*|[0-9a-f]+\b)"),
          "aarch64": re.compile(r"^(b|br|b\.\w+|cbn?z|tbn?z)\s+(x\d+|.*?\b([0-9a-f]+) <)")}


def kernel_functions(external, objdump):
    """{name: [(address, instruction)]} of every function of the external
    instantiated for a set of vector operations: the kernels of every path
    and the widening of the tables."""
    out = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", external],
                         capture_output=True, text=True, check=True).stdout
    functions, name = {}, None
    for line in out.splitlines():
        head = re.match(r"^([0-9a-f]+) <(.*)>:$", line)
        if head:
            name = head.group(2) if "::ops_" in head.group(2) else None
            if name:
                functions[name] = []
        elif name and re.match(r"^\s+[0-9a-f]+:\t", line):
            address, text = line.split(":\t", 1)
            functions[name].append((int(address, 16), text.strip()))
    return functions


@unittest.skipIf(os.environ.get("DEVUZIZ_SANITIZED"),
                 "the sanitizers' checks are calls")
class KernelsAreLeaves(unittest.TestCase):
    """What callgrind cannot see (it runs no AVX-512, and picks the AVX2
    kernels there): the kernels of every path, the AVX-512 ones included,
    call nothing, make no system call and branch nowhere outside
    themselves, in the shipped binary. The rest of the per-block routine
    is the same code on every path, and the callgrind test checks it."""

    def test_every_kernel_runs_on_its_own(self):
        arch = os.environ.get("DEVUZIZ_PROCESSOR", "x86_64")
        if arch not in LEAVES:
            self.skipTest("no check of the kernels' code for " + arch)
        target = "x86_64-w64-mingw32" if pdharness.WINDOWS \
            else arch + "-linux-gnu"
        objdump = ("objdump" if not pdharness.EMULATOR
                   else target + "-objdump")
        external = os.path.join(pdharness.BUILD_DIR, pdharness.EXTERNAL)
        functions = kernel_functions(external, objdump)
        sets = {re.search(r"::(ops_\w+)", n).group(1) for n in functions}
        want = {"ops_scalar", "ops_avx2", "ops_avx512"} if arch == "x86_64" \
            else {"ops_scalar", "ops_neon"}
        self.assertEqual(sets, want)
        leaving = []
        for name, code in functions.items():
            low, high = code[0][0], code[-1][0]
            for address, text in code:
                branch = BRANCH[arch].match(text)
                target = branch and re.search(r"\b([0-9a-f]+) <", text)
                outside = branch and (not target or not
                                      low <= int(target.group(1), 16) <= high)
                if LEAVES[arch].match(text) or outside:
                    leaving.append("%s: %x %s" % (name[:100], address, text))
        self.assertEqual(leaving, [])


if __name__ == "__main__":
    unittest.main()
