#!/usr/bin/env python3
"""The latency benchmark: the wall time of each kind of message at its worst,
in the real headless Pd, beside vanilla messages of comparable work.

    latency.py BUILD_DIR OUT_DIR [REPS]

Pd's own [realtime] is reset, the one message sent and [realtime] read
within the same logical instant ([t b b b b]: set-up, reset, message, read),
so a figure is what the scheduler spends on that message and nothing else.
The cases take turns, one every 5 ms of logical time, REPS times each
(default 200; the first 5 of each are left out as warm-up); the grains of a
case end within a block, so every case finds the pool as its set-up left it.

Console lines cost what Pd's console costs, whoever prints them: Pd's own
"no such object" line (one write, as each of the object's lines), 512 of
them in the same run, gives the cost of a line, and "own" is the object's time less its lines at that cost.

Four runs of pd: the messages (DSP on), object creation (DSP off), and a
DSP start of a patch with [devuziz~] and of one with [tabread4~] instead.
Every table has 100000 samples. Object "g" has the largest pool (-grains
65536): a cloud and a grain into it nearly full show that the slot search
does not grow with the pool.
"""
import os
import re
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import patches  # noqa: E402

TABLE = 100000
SCALE = 8192
WARMUP = 5
SPACING = 5  # ms of logical time between two measured messages

# A cloud of 512 one-millisecond grains starting at once: all gone a block
# later, so the next turn finds the pool empty again.
CLOUD = "grist 512 0 200 800 0 1 0.1 0.2 1 1"
FILL = ["d grist 511 0 200 800 0 1 0.1 0.2 1 1", "d spray", "d " + CLOUD]
# The largest pool (-grains 65536, object "g") filled but for 511 slots,
# and but for one.
BIG_FILL = ["g grist 65025 0 200 800 0 1 0.1 0.2 1 1", "g spray",
            "g " + CLOUD]
BIG_FULL = ["g grist 65535 0 200 800 0 1 0.1 0.2 1 1", "g spray",
            "g " + CLOUD]
# The constrain scan at its longest: the window lies in the middle of the
# ascending scale 1..8192, so both ends walk half of it.
WINDOW = "grist 512 0 4000 4100 0 1 0.1 0.2 1 1"
# Window arrays that "window" fills: a typical one and a long one.
WINDOWS = (2048, 65536)


def cases_messages():
    """(name, label, set-up, message, console lines, baseline name)."""
    reset = ["d lowblock 0", "d highblock 0", "d pitchdev 0",
             "d constrain_scale 0", "d " + CLOUD]
    return [
        ("nothing", "an empty message (the timing's own cost)", [],
         ["nothing bang"], 0, None),
        ("spray", "spray 512, empty pool", reset, ["d spray"], 0,
         "v-draws"),
        ("spray-full", "spray 512, 511 slots busy (1 refusal)",
         reset + FILL, ["d spray"], 1, "v-draws"),
        ("spray-giveup",
         "spray 5000, every grain too long: gives up (1 line)",
         reset + ["d grist 5000 0 200 800 0 1 0.1 0.2 1e8 1e8"], ["d spray"],
         1, "v-draws"),
        ("pitch", "pitchspray 512, 8192 members, constrain 0", reset,
         ["d pitchspray"], 0, "v-draws"),
        ("pitch-c", "pitchspray 512, 8192 members, constrain 1",
         reset + ["d constrain_scale 1", "d " + WINDOW],
         ["d pitchspray"], 0, "v-draws"),
        ("pitch-dev", "pitchspray 512, constrain 1, pitchdev 0.1",
         reset + ["d constrain_scale 1", "d pitchdev 0.1", "d " + WINDOW],
         ["d pitchspray"], 0, "v-draws"),
        ("pitch-full", "pitchspray 512, constrain 1, 511 busy (1 refusal)",
         reset + FILL + ["d constrain_scale 1", "d " + WINDOW],
         ["d pitchspray"], 1, "v-draws"),
        # a block bound, once set, stays: these two have an object of their own
        ("pitch-drop", "pitchspray 512, every grain lowblocked (512 lines)",
         ["e lowblock 1e9", "e " + CLOUD], ["e pitchspray"], 512, "v-lines"),
        ("pitch-giveup",
         "pitchspray 5000, all lowblocked: gives up (4097 lines)",
         ["e lowblock 1e9", "e " + CLOUD, "e events 5000"], ["e pitchspray"],
         4097, "v-lines"),
        ("setscale", "setscale of 8192 members", [], ["scale-msg bang"], 0,
         "v-arrayset"),
        ("grist", "grist", [], ["d " + CLOUD], 0, "v-unpack"),
        ("setbuf", "setbuf (tables of 100000)", [],
         ["d setbuf waveform window"], 0, "v-set"),
        ("info", "info (3 lines)", [], ["d info"], 3, "v-lines3"),
        ("grain", "grain, 511 slots busy", reset + FILL[:2],
         ["d grain 1 440 0.5 0.5"], 0, "v-unpack"),
        ("spray-big", "spray 512, -grains 65536, 65025 busy (1 refusal)",
         BIG_FILL, ["g spray"], 1, "v-draws"),
        ("grain-big", "grain, -grains 65536, 65535 busy", BIG_FULL,
         ["g grain 1 440 0.5 0.5"], 0, "v-unpack"),
        ("v-draws", "vanilla: 512 x 5 [random] draws through [until]", [],
         ["v-draws 512"], 0, None),
        ("v-lines", "vanilla: 512 lines (sends to no receiver)", [],
         ["v-lines 512"], 512, None),
        ("v-lines3", "vanilla: 3 lines (sends to no receiver)", [],
         ["v-lines 3"], 3, None),
        ("v-arrayset", "vanilla: 8192 floats into [array set]", [],
         ["v-arrayset bang"], 0, None),
        ("v-unpack", "vanilla: 10 floats into [unpack] of 10", [],
         ["v-unpack 512 0 200 800 0 1 0.1 0.2 1 1"], 0, None),
        ("v-set", "vanilla: set of [tabread4~]", [], ["v-set set window"], 0,
         None),
    ] + [
        # "window": one pass over the window array, whatever its length
        ("window-%s-%d" % (shape, n), "window %s, a window of %d" % (shape, n),
         [], ["w%d window %s" % (n, shape)], 0, "v-cosinesum-%d" % n)
        for n in WINDOWS for shape in ("hann", "gauss", "expodec")
    ] + [
        ("v-cosinesum-%d" % n,
         "vanilla: cosinesum %d 0.5 -0.5 (a Hann) into an array" % n, [],
         ["v-window-%d cosinesum %d 0.5 -0.5" % (n, n)], 0, None)
        for n in WINDOWS
    ]


def cases_create():
    return [
        ("nothing-c", "an empty message (DSP off)", [], ["nothing bang"], 0,
         None),
        ("create", "creating [devuziz~] (DSP off)", ["pd-box clear"],
         ["pd-box obj 10 10 devuziz~"], 0, "v-create"),
        ("create-big", "creating [devuziz~ -grains 65536] (DSP off)",
         ["pd-box clear"], ["pd-box obj 10 10 devuziz~ -grains 65536"], 0,
         "v-create"),
        ("v-create", "vanilla: creating [delwrite~ x 300] (DSP off)",
         ["pd-vbox clear"], ["pd-vbox obj 10 10 delwrite~ x 300"], 0, None),
    ]


def cases_dsp(kind):
    return [("dsp-" + kind, "DSP start, patch with " +
             ("[devuziz~]" if kind == "devuziz" else "[tabread4~] x 2"),
             ["pd dsp 0"], ["pd dsp 1"], 0, None)]


def patch(cases, reps, engine, dsp):
    c = patches.Canvas()
    c.obj("array define waveform %d" % TABLE)
    c.obj("array define window %d" % TABLE)
    if engine == "devuziz":
        for name, flags in (("d", ""), ("e", ""), ("g", " -grains 65536")):
            r = c.obj("r " + name)
            d = c.obj("devuziz~" + flags)
            c.connect(r, 0, d, 0)
        for n in WINDOWS:
            c.obj("array define w-%d %d" % (n, n))
            c.obj("array define v-window-%d %d" % (n, n + 3))
            c.connect(c.obj("r w%d" % n), 0,
                      c.obj("devuziz~ waveform w-%d" % n), 0)
    else:
        c.obj("tabread4~ window")
    t = c.obj("tabread4~ waveform")
    c.connect(c.obj("r v-set"), 0, t, 0)
    c.obj("r nothing")
    c.sub("box")
    c.sub("vbox")
    # the scale, its 8192-member message and the vanilla rigs
    members = " ".join(str(i) for i in range(1, SCALE + 1))
    rs = c.obj("r scale-msg")
    m = c.msg("setscale " + members)
    s = c.obj("s d")
    c.connect(rs, 0, m, 0)
    c.connect(m, 0, s, 0)
    c.obj("array define scalearray %d" % SCALE)
    ra = c.obj("r v-arrayset")
    m = c.msg(members)
    a = c.obj("array set scalearray")
    c.connect(ra, 0, m, 0)
    c.connect(m, 0, a, 0)
    rd = c.obj("r v-draws")
    u = c.obj("until")
    t = c.obj("t b b b b b")
    c.connect(rd, 0, u, 0)
    c.connect(u, 0, t, 0)
    for i in range(5):
        c.connect(t, i, c.obj("random 32767"), 0)
    # Pd's own one-line error, one write like each line of the object's
    rp = c.obj("r v-lines")
    u = c.obj("until")
    c.connect(rp, 0, u, 0)
    c.connect(u, 0, c.sends(["nobody-here bang"]), 0)
    ru = c.obj("r v-unpack")
    c.connect(ru, 0, c.obj("unpack f f f f f f f f f f"), 0)

    # one measuring rig per case
    rigs = []
    for name, _, setup, message, _, _ in cases:
        t = c.obj("t b b b b")
        if setup:
            c.connect(t, 3, c.sends(setup), 0)
        rt = c.obj("realtime")
        c.connect(t, 2, rt, 0)
        c.connect(t, 1, c.sends(message), 0)
        c.connect(t, 0, rt, 1)
        c.connect(rt, 0, c.obj("print t-%s" % name), 0)
        rigs.append(t)
    # the driver: cases in turn, every SPACING ms, then quit
    lb = c.obj("loadbang")
    init = ["scale-msg bang", "d " + CLOUD, "e setscale 1 2", "g " + CLOUD]
    if dsp:
        init.insert(0, "pd dsp 1")
    c.connect(lb, 0, c.sends(init), 0)
    dl = c.obj("delay 10")
    c.connect(lb, 0, dl, 0)
    metro = c.obj("metro %d" % SPACING)
    c.connect(dl, 0, metro, 0)
    f = c.obj("f 0")
    plus = c.obj("+ 1")
    c.connect(metro, 0, f, 0)
    c.connect(f, 0, plus, 0)
    c.connect(plus, 0, f, 1)
    moses = c.obj("moses %d" % (reps * len(cases)))
    c.connect(f, 0, moses, 0)
    mod = c.obj("mod %d" % len(cases))
    c.connect(moses, 0, mod, 0)
    sel = c.obj("sel " + " ".join(str(i) for i in range(len(cases))))
    c.connect(mod, 0, sel, 0)
    for i, t in enumerate(rigs):
        c.connect(sel, i, t, 0)
    stop = c.sends(["pd dsp 0", "pd quit"])
    c.connect(moses, 1, stop, 0)
    m0 = c.msg("stop")
    c.connect(moses, 1, m0, 0)
    c.connect(m0, 0, metro, 0)
    return c.text()


def run(build, out, name, cases, reps, engine="devuziz", dsp=True):
    path = os.path.join(out, name + ".pd")
    with open(path, "w") as f:
        f.write(patch(cases, reps, engine, dsp))
    log = os.path.join(out, name + ".log")
    with open(log, "w") as f:
        subprocess.run(["pd", "-nogui", "-nosound", "-nomidi", "-batch",
                        "-stderr", "-r", "44100", "-path", build, path],
                       stdout=f, stderr=subprocess.STDOUT, timeout=900,
                       check=True)
    times = {}
    for line in open(log):
        m = re.match(r"t-(\S+): (\S+)$", line.strip())
        if m:
            times.setdefault(m.group(1), []).append(float(m.group(2)))
    for case in cases:
        got = len(times.get(case[0], []))
        if got != reps:
            sys.exit("FAIL: %s timed %d times, want %d (see %s)"
                     % (case[0], got, reps, log))
    return {k: v[WARMUP:] for k, v in times.items()}


def main():
    build, out = sys.argv[1], sys.argv[2]
    reps = int(sys.argv[3]) if len(sys.argv) > 3 else 200
    os.makedirs(out, exist_ok=True)
    cases = cases_messages() + cases_create() + cases_dsp("devuziz") + \
        cases_dsp("vanilla")
    times = run(build, out, "messages", cases_messages(), reps)
    times.update(run(build, out, "create", cases_create(), reps, dsp=False))
    times.update(run(build, out, "dsp-devuziz", cases_dsp("devuziz"), reps))
    times.update(run(build, out, "dsp-vanilla", cases_dsp("vanilla"), reps,
                     engine="vanilla"))
    line = statistics.median(times["v-lines"]) / 512
    print("-- latency of one message in the scheduler, ms: median and max "
          "of %d turns; own = median less its console lines at %.4f ms a "
          "line (median of 512 of Pd's 'no such object' lines)" % (reps - WARMUP, line))
    print("   %-56s %8s %8s %6s %8s  %s" % ("message", "median", "max",
                                          "lines", "own", "baseline: median"))
    worst = ("", 0.0)
    for name, label, _, _, lines, base in cases:
        t = times[name]
        med, top = statistics.median(t), max(t)
        own = med - lines * line
        ref = ""
        if base:
            ref = "%s %.4f" % (base, statistics.median(times[base]))
        print("   %-56s %8.4f %8.4f %6d %8.4f  %s"
              % (label, med, top, lines, own, ref))
        if not name.startswith(("v-", "nothing")) and own > worst[1]:
            worst = (label, own)
    print("   highest own median: %.4f ms (%s); goal 0.25 ms: %s"
          % (worst[1], worst[0], "met" if worst[1] <= 0.25 else "MISSED"))


if __name__ == "__main__":
    main()
