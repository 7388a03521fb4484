#!/usr/bin/env python3
"""Writes the live benchmark's patches, with their tables.

    live.py DIR CASE SECONDS [INTERPOLATE]

Every patch has a 10 s waveform (441000 samples of a 441 Hz sine) and the
dense cloud's window, and feeds [osc~ 441] into the inlet of every
[devuziz~]. CASE:
  stored    one [devuziz~] granulating the stored waveform: the dense cloud
            (512 grains of 100 ms sounding at every moment), at speeds of
            0.5 to 2 (the frequencies 200-800 Hz divided by 4000: 1x is
            0.1 Hz on a 10 s table), from 500 ms on.
  live      the same cloud while the object records its inlet into the
            waveform ("record 1" at the start): every grain goes through the
            rule that keeps it clear of the write head.
  none      the tables, the oscillator, DSP and the recording only.
  idle16    16 objects with empty pools, each with a 10 s table of its own,
            the oscillator into each inlet, not recording.
  rec16     the same, every object recording ("record 1").
  tabwrite16  the peer: 16 vanilla [tabwrite~] writing the oscillator into
            16 10 s tables, started again every 10 s.
  tables16  the 16 tables alone: the peer's baseline.
  idle16-shared, rec16-shared, tabwrite16-shared, tables16-shared
            the same with one 10 s table for all 16: what one buffer costs
            to write while it stays in the processor's cache (16 tables,
            56 MB, are written to memory).
Like bench/patches.py's, every patch records the summed outlets for
SECONDS into DIR/out.wav, prints "messages: N" and quits.
"""

import math
import os
import sys

import patches

LENGTH = 441000  # 10 s
SINE_HZ = 441  # 1000 cycles in the table: it loops without a jump
START_MS = 500  # the cloud waits until the take holds every grain's reach
DIVIDE = 4000  # 200-800 Hz into 0.05-0.2 Hz: speeds 0.5 to 2
OBJECTS = 16


def live_patch(case, seconds, interpolate):
    c, start, recl, recr, count = patches.frame(seconds, LENGTH)
    osc = c.obj("osc~ %d" % SINE_HZ)
    # before the stream's first grain: the trigger fires right to left
    setup = ["interpolate %d" % interpolate] if interpolate else []
    shared = case.endswith("-shared")
    if case.startswith(("live", "rec16")):
        setup.append("record 1")
    first = c.msg(" \\, ".join(setup)) if setup else None
    if first is not None:
        c.connect(start, 1, first, 0)
    if case in ("stored", "live"):
        later = c.obj("del %d" % START_MS)
        c.connect(start, 0, later, 0)
        sender = patches.grain_stream(c, later, "devuziz", 0.01, count,
                                      DIVIDE)
        targets = [("waveform", sender)]
    elif case.startswith(("idle16", "rec16")):
        targets = [("buf%d" % (0 if shared else i), None)
                   for i in range(OBJECTS)]
    else:
        targets = []
    made = {"waveform"}
    for table, sender in targets:
        if table not in made:
            c.obj("table %s %d" % (table, LENGTH))
            made.add(table)
        d = c.obj("devuziz~ %s window" % table)
        c.connect(osc, 0, d, 0)
        if first is not None:
            c.connect(first, 0, d, 0)
        if sender is not None:
            c.connect(sender, 0, d, 0)
        c.connect(d, 0, recl, 0)
        c.connect(d, 1, recr, 0)
    if case.startswith(("tabwrite16", "tables16")):
        again = c.obj("metro %d" % (LENGTH * 1000 // patches.SR))
        c.connect(start, 0, again, 0)
        for i in range(OBJECTS):
            if not (shared and i):
                c.obj("table buf%d %d" % (i, LENGTH))
            if case.startswith("tabwrite16"):
                w = c.obj("tabwrite~ buf%d" % (0 if shared else i))
                c.connect(osc, 0, w, 0)
                c.connect(again, 0, w, 0)
    return c.text()


def main():
    out, case, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    interpolate = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    patches.write_patches(out, live_patch(case, seconds, interpolate))
    # the 10 s waveform in place of the dense cloud's 2048 samples
    patches.write(os.path.join(out, "waveform.txt"),
                  [math.sin(2 * math.pi * SINE_HZ * i / patches.SR)
                   for i in range(LENGTH)])


if __name__ == "__main__":
    main()
