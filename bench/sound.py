#!/usr/bin/env python3
"""Writes the sound-file workload as a Pd patch, with its two tables.

    sound.py DIR CASE SECONDS INTERPOLATE SPEED

A 2 s "sound" (88200 samples) read by 512 grains of 100 ms sounding at
every moment, as the dense cloud's (bench/patches.py), each at SPEED
samples per sample from a random place ("grainpos 100 f 0.01 pan pos"
every 0.1955783 ms, pan and position drawn per message). The sound is a
sine of 500 / SPEED Hz in whole cycles, so every speed plays 500 Hz and
bench/check.py checks it as it checks the dense cloud. [devuziz~] gets
"interpolate INTERPOLATE" at load, and DSP runs LEAD_S before the grains
and the recording start: time for band-limited reads to make their levels
(their clock works a piece a block). CASE "sound" has the grains, "base"
the same object and lead-in without them, the baseline.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import patches  # noqa: E402

LENGTH = 88200
LEAD_S = 90


def sound_patch(case, seconds, interpolate, speed):
    setup = patches.LOAD + " \\; d interpolate %d" % interpolate
    c, start, recl, recr, count = patches.frame(seconds, LENGTH, setup,
                                                LEAD_S * 1000)
    d = c.obj("devuziz~")
    receive = c.obj("r d")
    c.connect(receive, 0, d, 0)
    c.connect(d, 0, recl, 0)
    c.connect(d, 1, recr, 0)
    if case == "sound":
        metro = c.obj("metro %s" % repr(patches.DEVUZIZ_PERIOD))
        c.connect(start, 0, metro, 0)
        tick = c.obj("t b b b")
        c.connect(metro, 0, tick, 0)
        c.connect(tick, 2, count, 0)
        position = c.obj("random 100000")
        pdiv = c.obj("/ 100000")
        c.connect(tick, 1, position, 0)
        c.connect(position, 0, pdiv, 0)
        pan = c.obj("random 10001")
        ndiv = c.obj("/ 10000")
        c.connect(tick, 0, pan, 0)
        c.connect(pan, 0, ndiv, 0)
        pack = c.obj("pack f f")
        c.connect(ndiv, 0, pack, 0)
        c.connect(pdiv, 0, pack, 1)
        hz = speed * patches.SR / LENGTH
        sender = c.msg("grainpos 100 %r 0.01 \\$1 \\$2" % hz)
        c.connect(pack, 0, sender, 0)
        c.connect(sender, 0, d, 0)
    return c.text()


def main():
    out, case, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    interpolate, speed = int(sys.argv[4]), float(sys.argv[5])
    os.makedirs(out, exist_ok=True)
    cycles = 1000 / speed  # whole: 500 Hz at SPEED
    patches.write(os.path.join(out, "waveform.txt"),
                  [math.sin(2 * math.pi * cycles * i / LENGTH)
                   for i in range(LENGTH)])
    patches.write(os.path.join(out, "window.txt"),
                  [0.5 - 0.5 * math.cos(2 * math.pi * i / patches.WIN_LEN)
                   for i in range(patches.WIN_LEN)])
    with open(os.path.join(out, "bench.pd"), "w") as f:
        f.write(sound_patch(case, seconds, interpolate, speed))


if __name__ == "__main__":
    main()
