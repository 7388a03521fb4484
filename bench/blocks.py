#!/usr/bin/env python3
"""The renderer's cost per grain-sample at its worst, beside the dense cloud:
offline renders in headless Pd of one [devuziz~] under [block~ N] whose 512
grains all sound through the whole render (one spray at the start, no
onset spread, grains longer than the render), for every block length and
read mode.

    blocks.py BUILD_DIR OUT_DIR [ROUNDS] [SECONDS]

Two kinds of grain: ordinary ones (200 to 800 Hz over a 2048-sample table:
the vector kernels where the build has them for the read mode) and grains
at 12000 Hz, whose step is over a quarter of the table: every one of them
on the sample-by-sample rules in every build. Each figure is the CPU time
(user + system) of pd less that of the same patch with the pool empty, at
the same block length, per grain-sample: medians of ROUNDS (default 3)
renders of SECONDS (default 4) each.

Then the pool size: the instructions of the per-block routine (callgrind)
per block, with the default pool (512 slots) and with -grains 65536, empty
and with 512 ordinary grains sounding, at block lengths 1 and 64. The
routine walks the busy slots only, so the large pool should cost what the
small one does; CPU times of so small a difference drown in the noise of
a shared machine, instruction counts do not.
"""
import os
import re
import resource
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import patches  # noqa: E402

BLOCKS = [1, 4, 16, 64, 256, 2048]
MODES = [(0, "truncated"), (1, "linear"), (2, "cubic")]
KINDS = [("ordinary", 200, 800), ("plain", 12000, 12000)]
GRAINS = 512
SR = 44100


def patch(block, mode, kind, seconds, flags=""):
    lo, hi = kind[1], kind[2]
    ms = seconds * 1000
    sends = ["d interpolate %d" % mode,
             "d grist %d 0 %d %d 0 1 0.001 0.001 %d %d"
             % (GRAINS, lo, hi, ms + 1000, ms + 1000)]
    if kind[0] == "none":
        sends = []
    elif kind[0] != "empty":
        sends.append("d spray")
    c = patches.Canvas(400, 300)
    c.obj("array define waveform 2048")
    c.obj("array define window 1024")
    load = c.obj("loadbang")
    start = c.sends(["waveform sinesum 2045 1", "window sinesum 1021 0 0.5",
                     "pd dsp 1"] + sends)
    end = c.obj("del %d" % ms)
    quit_ = c.sends(["pd quit"])
    sub = patches.Canvas()
    sub.obj("block~ %d" % block)
    if kind[0] != "none":
        r = sub.obj("r d")
        d = sub.obj(("devuziz~ " + flags).strip())
        sub.connect(r, 0, d, 0)
    c.sub("sub", sub)
    c.connect(load, 0, start, 0)
    c.connect(load, 0, end, 0)
    c.connect(end, 0, quit_, 0)
    return c.text()


def cpu(build, out, name, text):
    path = os.path.join(out, name + ".pd")
    with open(path, "w") as f:
        f.write(text)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    proc = subprocess.run(["pd", "-nogui", "-nosound", "-nomidi", "-nrt",
                           "-batch", "-stderr", "-r", str(SR), "-path", build,
                           path], capture_output=True, text=True, timeout=900)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if proc.returncode or "could not" in proc.stderr or "error" in proc.stderr:
        sys.exit("FAIL: %s: %s" % (name, proc.stderr))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime -
                                                 before.ru_stime)


def main():
    build, out = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    seconds = int(sys.argv[4]) if len(sys.argv) > 4 else 4
    os.makedirs(out, exist_ok=True)
    times = {}
    for _ in range(rounds):
        for block in BLOCKS:
            cases = [("empty", 0, ("empty", 200, 800))] + [
                ("%s-%d" % (kind[0], mode), mode, kind)
                for mode, _ in MODES for kind in KINDS]
            for name, mode, kind in cases:
                key = (block, name)
                times.setdefault(key, []).append(cpu(
                    build, out, "%s-%d" % (name, block),
                    patch(block, mode, kind, seconds)))
    samples = GRAINS * SR * seconds
    print("-- ns per grain-sample, medians of %d renders of %d s (CPU less "
          "the empty pool's at the same block length)" % (rounds, seconds))
    head = ["block"] + ["%s %s" % (m, k[0]) for _, m in MODES for k in KINDS]
    print("   " + " | ".join("%-16s" % h for h in head))
    for block in BLOCKS:
        empty = statistics.median(times[(block, "empty")])
        row = ["%-16d" % block]
        for mode, _ in MODES:
            for kind in KINDS:
                med = statistics.median(times[(block, "%s-%d" % (kind[0],
                                                                 mode))])
                row.append("%-16.2f" % (1e9 * (med - empty) / samples))
        print("   " + " | ".join(row) + "  (empty pool: %.2f s)" % empty)
    pool_sizes(build, out, 0.5)


def instructions(build, out, name, text):
    """The instructions of the per-block routine in one render (callgrind,
    collecting inside devuziz_perform only)."""
    path = os.path.join(out, name + ".pd")
    with open(path, "w") as f:
        f.write(text)
    proc = subprocess.run(
        ["valgrind", "--tool=callgrind", "--toggle-collect=devuziz_perform*",
         "--callgrind-out-file=" + os.path.join(out, name + ".callgrind"),
         "pd", "-nogui", "-nosound", "-nomidi", "-nrt", "-batch", "-stderr",
         "-r", str(SR), "-path", build, path],
        capture_output=True, text=True, timeout=900)
    found = re.search(r"Collected : (\d+)", proc.stderr)
    if proc.returncode or not found or "error" in proc.stderr:
        sys.exit("FAIL: %s: %s" % (name, proc.stderr))
    return int(found.group(1))


def pool_sizes(build, out, seconds):
    ordinary = KINDS[0]
    cases = [("empty 512", ("empty", 200, 800), ""),
             ("empty 65536", ("empty", 200, 800), "-grains 65536"),
             ("512 sounding, 512", ordinary, ""),
             ("512 sounding, 65536", ordinary, "-grains 65536")]
    print("-- the pool size: instructions of the per-block routine per block "
          "(callgrind, %g s renders): the default pool beside -grains 65536"
          % seconds)
    print("   %-8s" % "block" + "".join("%22s" % n for n, _, _ in cases))
    for block in (1, 64):
        blocks = int(SR * seconds) // block
        row = [instructions(build, out, "pool-%d-%d" % (block, i),
                            patch(block, 0, kind, seconds, flags)) / blocks
               for i, (_, kind, flags) in enumerate(cases)]
        print("   %-8d" % block + "".join("%22.0f" % r for r in row))
