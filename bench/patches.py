#!/usr/bin/env python3
"""Writes the dense-cloud workload as Pd patches, with its two tables.

    patches.py DIR CASE SECONDS [OBJECTS] [INTERPOLATE]

CASE:
  devuziz   OBJECTS (default 1) [devuziz~], each fed "grain 100 freq amp pan"
            every 0.1955783 ms (freq 200-800 Hz, pan 0-1, drawn per message,
            amp 0.01 / OBJECTS):
            a grain starts at the block after its message and holds its slot
            for 69 blocks of 64, so 512 messages per 69 blocks keep each pool
            full without a refusal.
  devuziz8  the same with [devuziz~ -channels 8]: each grain sounds in two
            neighbouring outlets of eight, the even ones recorded summed
            into the left channel, the odd ones into the right (each grain
            in one of each, so the levels are the stereo cloud's).
  empty     the same objects, no message: every pool stays empty.
  trigger   the empty objects as [devuziz~ -trigger], their trigger inlets
            fed by one [sig~ -1]: a trigger that stays below 0, so no grain.
  vanilla   [clone voice 512] of vanilla objects, a 100 ms grain started
            every 100/512 ms in the next voice, round robin.
  stereo    the devuziz case from a stereo source: [devuziz~ waveform window
            -right right], "right" a cosine cycle of the waveform's length.
  vanilla2  the vanilla case from the same two tables: each voice reads
            both at one position, the waveform into its left outlet and
            "right" into its right one.
  none      tables, DSP, recording and file output only: the baseline.

Every patch records the summed outlets for SECONDS and writes DIR/out.wav
(32-bit float), prints "messages: N" (grain messages sent) and quits.
INTERPOLATE (default 0): each [devuziz~] gets "interpolate INTERPOLATE"
before the first grain; with 2 the vanilla voices read the waveform with
tabread4~ (vanilla Pd has no linear table read). SKEW (default 0.5): each
[devuziz~] gets "skew SKEW" before the first grain unless it is 0.5.
The tables are waveform.txt (2048 samples, one sine cycle) and window.txt
(1024 samples, periodic Hann), one value a line.
"""
import math
import os
import sys

SR = 44100
WAVE_LEN = 2048
WIN_LEN = 1024
DEVUZIZ_PERIOD = 0.1955783  # ms
VANILLA_PERIOD = 100.0 / 512  # ms
# the message that reads the two tables written beside the patch, then
# starts DSP
LOAD = ("\\; waveform read waveform.txt \\; window read window.txt"
        " \\; pd dsp 1")


class Canvas:
    def __init__(self, width=900, height=700):
        self.lines = ["#N canvas 0 0 %d %d 12;" % (width, height)]
        self.count = 0

    def add(self, kind, text):
        self.lines.append("#X %s 10 10 %s;" % (kind, text))
        self.count += 1
        return self.count - 1

    def obj(self, text):
        return self.add("obj", text)

    def msg(self, text):
        return self.add("msg", text)

    def sends(self, sends):
        """A message box that sends each "receiver message" in turn."""
        return self.msg("".join(" \\; " + s.replace(";", "\\;")
                                for s in sends).strip())

    def sub(self, name, inner=None):
        """A subpatch [pd NAME] holding what was put on the canvas INNER."""
        self.lines.append("#N canvas 0 0 400 300 %s 0;" % name)
        if inner is not None:
            self.lines.extend(inner.lines[1:])
        self.lines.append("#X restore 10 10 pd %s;" % name)
        self.count += 1
        return self.count - 1

    def connect(self, a, outlet, b, inlet):
        self.lines.append("#X connect %d %d %d %d;" % (a, outlet, b, inlet))

    def text(self):
        return "\n".join(self.lines) + "\n"


def voice_patch(interpolate=0, stereo=False):
    """One grain voice: "freq pan amp" starts a 100 ms grain at once.
    Window position 0 -> 1024 over 100 ms, then back to 0 (window[0] = 0:
    silent until the next grain); waveform phase 0 -> freq * 0.1 cycles,
    wrapped and scaled to the table. Gains amp * cos, amp * sin of the pan
    angle, applied at control rate."""
    c = Canvas(700, 500)
    inlet = c.obj("inlet")
    unpack = c.obj("unpack f f f")
    c.connect(inlet, 0, unpack, 0)
    # gains: angle = pan * pi/2
    angle = c.obj("* 1.5707963268")
    c.connect(unpack, 1, angle, 0)
    t = c.obj("t f f")
    c.connect(angle, 0, t, 0)
    cos = c.obj("cos")
    sin = c.obj("sin")
    c.connect(t, 0, cos, 0)
    c.connect(t, 1, sin, 0)
    gl = c.obj("*")
    gr = c.obj("*")
    c.connect(unpack, 2, gl, 1)
    c.connect(unpack, 2, gr, 1)
    c.connect(cos, 0, gl, 0)
    c.connect(sin, 0, gr, 0)
    # ramps, started by the frequency (leftmost, so after the gains are set)
    tf = c.obj("t f b")
    c.connect(unpack, 0, tf, 0)
    wmsg = c.msg("0 \\, 1024 100 \\, 0 0 100")
    c.connect(tf, 1, wmsg, 0)
    wline = c.obj("vline~")
    c.connect(wmsg, 0, wline, 0)
    wread = c.obj("tabread~ window")
    c.connect(wline, 0, wread, 0)
    cycles = c.obj("* 0.1")
    c.connect(tf, 0, cycles, 0)
    pmsg = c.msg("0 \\, \\$1 100")
    c.connect(cycles, 0, pmsg, 0)
    pline = c.obj("vline~")
    c.connect(pmsg, 0, pline, 0)
    wrap = c.obj("wrap~")
    c.connect(pline, 0, wrap, 0)
    scale = c.obj("*~ %d" % WAVE_LEN)
    c.connect(wrap, 0, scale, 0)
    read = "tabread4~" if interpolate >= 2 else "tabread~"
    sread = c.obj(read + " waveform")
    c.connect(scale, 0, sread, 0)
    prod = c.obj("*~")
    c.connect(sread, 0, prod, 0)
    c.connect(wread, 0, prod, 1)
    prod_r = prod
    if stereo:
        rread = c.obj(read + " right")
        c.connect(scale, 0, rread, 0)
        prod_r = c.obj("*~")
        c.connect(rread, 0, prod_r, 0)
        c.connect(wread, 0, prod_r, 1)
    ml = c.obj("*~ 0")
    mr = c.obj("*~ 0")
    c.connect(prod, 0, ml, 0)
    c.connect(prod_r, 0, mr, 0)
    c.connect(gl, 0, ml, 1)
    c.connect(gr, 0, mr, 1)
    ol = c.obj("outlet~")
    orr = c.obj("outlet~")
    c.connect(ml, 0, ol, 0)
    c.connect(mr, 0, orr, 0)
    return c.text()


def grain_stream(c, start, case, amp, count=None, divide=None):
    """The dense cloud's grains, from a bang into outlet 0 of START: for
    "devuziz" a message box sending "grain 100 freq AMP pan" every
    DEVUZIZ_PERIOD ms, for "vanilla" a [pack] of voice number, freq, pan,
    AMP for [clone voice 512] every VANILLA_PERIOD ms; returns it. COUNT,
    if given, is banged before each grain; DIVIDE, if given, divides the
    frequencies (200-800 Hz) by it."""
    period = DEVUZIZ_PERIOD if case == "devuziz" else VANILLA_PERIOD
    metro = c.obj("metro %s" % repr(period))
    c.connect(start, 0, metro, 0)
    # count, then pan, then frequency, then (vanilla) the voice number
    tick = c.obj("t b b b" if count is None else "t b b b b")
    c.connect(metro, 0, tick, 0)
    if count is not None:
        c.connect(tick, 3, count, 0)
    freq = c.obj("random 60000")
    fdiv = c.obj("/ 100")
    fadd = c.obj("+ 200")
    c.connect(freq, 0, fdiv, 0)
    c.connect(fdiv, 0, fadd, 0)
    pan = c.obj("random 10001")
    pdiv = c.obj("/ 10000")
    c.connect(pan, 0, pdiv, 0)
    c.connect(tick, 2, pan, 0)
    c.connect(tick, 1, freq, 0)
    if divide is not None:
        scaled = c.obj("/ %s" % repr(divide))
        c.connect(fadd, 0, scaled, 0)
        fadd = scaled
    if case == "devuziz":
        pack = c.obj("pack f f")
        c.connect(fadd, 0, pack, 0)
        c.connect(pdiv, 0, pack, 1)
        sender = c.msg("grain 100 \\$1 %s \\$2" % repr(amp))
        c.connect(pack, 0, sender, 0)
        return sender
    # voices 0..511 in turn
    voice = c.obj("f")
    vplus = c.obj("+ 1")
    vmod = c.obj("mod 512")
    c.connect(voice, 0, vplus, 0)
    c.connect(vplus, 0, vmod, 0)
    c.connect(vmod, 0, voice, 1)
    sender = c.obj("pack 0 0 0 %s" % repr(amp))
    c.connect(fadd, 0, sender, 1)
    c.connect(pdiv, 0, sender, 2)
    c.connect(tick, 0, voice, 0)
    c.connect(voice, 0, sender, 0)
    return sender


def frame(seconds, wave_len=WAVE_LEN, setup_message=LOAD, lead_ms=0,
          right=False):
    """What every bench patch does around its workload: the two tables
    (loaded by SETUP_MESSAGE), the recording of the summed outlets for SECONDS, the
    file written at the end, the "messages: N" line and the quit. Returns
    the canvas, the start trigger (its outlet 1 fires before outlet 0: set
    up with 1, start with 0), the two recorders and the message counter.
    LEAD_MS, if given, runs DSP that long after the set-up before the
    start. RIGHT: the table "right" too, from right.txt."""
    frames = int(round(seconds * SR))
    ms = seconds * 1000.0
    c = Canvas()
    if right:
        c.obj("table right %d" % wave_len)
        setup_message += " \\; right read right.txt"
    c.obj("table waveform %d" % wave_len)
    c.obj("table window %d" % WIN_LEN)
    c.obj("array define outL %d" % frames)
    c.obj("array define outR %d" % frames)
    recl = c.obj("tabwrite~ outL")
    recr = c.obj("tabwrite~ outR")
    load = c.obj("loadbang")
    start = c.obj("t b b b")
    setup = c.msg(setup_message)
    if lead_ms:
        lead = c.obj("del %s" % repr(lead_ms))
        c.connect(load, 0, setup, 0)
        c.connect(load, 0, lead, 0)
        c.connect(lead, 0, start, 0)
    else:
        c.connect(load, 0, start, 0)
        c.connect(start, 2, setup, 0)
    c.connect(start, 1, recl, 0)
    c.connect(start, 1, recr, 0)
    # the end, a little after the last recorded sample
    end = c.obj("del %s" % repr(ms + 10))
    c.connect(start, 0, end, 0)
    fin = c.obj("t b b b")
    c.connect(end, 0, fin, 0)
    write = c.msg("write -bytes 4 out.wav outL outR")
    sf = c.obj("soundfiler")
    c.connect(write, 0, sf, 0)
    c.connect(fin, 2, write, 0)
    count = c.obj("f")
    plus = c.obj("+ 1")
    c.connect(count, 0, plus, 0)
    c.connect(plus, 0, count, 1)
    shown = c.obj("f")
    c.connect(plus, 0, shown, 1)
    pr = c.obj("print messages")
    c.connect(fin, 1, shown, 0)
    c.connect(shown, 0, pr, 0)
    quit_ = c.msg("\\; pd quit")
    c.connect(fin, 0, quit_, 0)
    return c, start, recl, recr, count


def main_patch(case, seconds, objects, interpolate=0, skew="0.5"):
    stereo = case in ("stereo", "vanilla2")
    c, start, recl, recr, count = frame(seconds, right=stereo)
    channels = 8 if case == "devuziz8" else 2
    case = {"devuziz8": "devuziz", "stereo": "devuziz",
            "vanilla2": "vanilla"}.get(case, case)
    if case in ("devuziz", "vanilla"):
        # the objects get the same grains and add up coherently: each
        # plays at 1/OBJECTS of the level, so the sum is one cloud's
        sender = grain_stream(c, start, case,
                              0.01 / objects if case == "devuziz" else 0.01,
                              count)
    trigger = None
    if case == "trigger":
        case = "empty"
        trigger = c.obj("sig~ -1")
    if case in ("devuziz", "empty"):
        # before the metro's first grain: the trigger fires right to left
        setup = ((["interpolate %d" % interpolate] if interpolate else [])
                 + (["skew " + skew] if float(skew) != 0.5 else []))
        modes = [c.msg(m) for m in setup]
        for mode in modes:
            c.connect(start, 1, mode, 0)
        for _ in range(objects):
            d = c.obj("devuziz~ -channels 8" if channels == 8
                      else "devuziz~ -trigger" if trigger is not None
                      else "devuziz~ waveform window -right right" if stereo
                      else "devuziz~")
            if trigger is not None:
                c.connect(trigger, 0, d, 1)
            for mode in modes:
                c.connect(mode, 0, d, 0)
            if case == "devuziz":
                c.connect(sender, 0, d, 0)
            for outlet in range(channels):
                c.connect(d, outlet, recr if outlet % 2 else recl, 0)
    if case == "vanilla":
        cl = c.obj("clone voice 512")
        c.connect(sender, 0, cl, 0)
        c.connect(cl, 0, recl, 0)
        c.connect(cl, 1, recr, 0)
    return c.text()


def write(path, values):
    with open(path, "w") as f:
        for v in values:
            f.write("%.9g\n" % v)


def write_patches(out, bench, voice=None):
    """Writes into OUT the two tables, BENCH as bench.pd and, if given, VOICE
    as voice.pd."""
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "waveform.txt"),
          [math.sin(2 * math.pi * i / WAVE_LEN) for i in range(WAVE_LEN)])
    write(os.path.join(out, "right.txt"),
          [math.cos(2 * math.pi * i / WAVE_LEN) for i in range(WAVE_LEN)])
    write(os.path.join(out, "window.txt"),
          [0.5 - 0.5 * math.cos(2 * math.pi * i / WIN_LEN)
           for i in range(WIN_LEN)])
    with open(os.path.join(out, "bench.pd"), "w") as f:
        f.write(bench)
    if voice is not None:
        with open(os.path.join(out, "voice.pd"), "w") as f:
            f.write(voice)


def main():
    out, case, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    objects = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    interpolate = int(sys.argv[5]) if len(sys.argv) > 5 else 0
    skew = sys.argv[6] if len(sys.argv) > 6 else "0.5"
    write_patches(out, main_patch(case, seconds, objects, interpolate, skew),
                  voice_patch(interpolate, case == "vanilla2")
                  if case in ("vanilla", "vanilla2") else None)


if __name__ == "__main__":
    main()
