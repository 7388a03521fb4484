"""Soak: several devuziz~ objects in the real pd under a generated storm of
messages for a long stretch of audio (recording their wild inlets at times),
with arrays resized, rewritten,
deleted and recreated, objects created and deleted, and DSP switched off
and on. Checks that pd neither crashes, hangs nor reports a sanitizer
finding, and that its memory stays flat; prints its figures.

    python3 tools/soak.py --build build [--wrap tests/hosts/sanitized-pd]
                          [--minutes 60] [--seed 1]
"""

import argparse
import os
import random
import re
import subprocess
import sys
import tempfile
import threading
import time

RATE = 44100
BLOCK = 64
OBJECTS = [  # creation arguments of the fixed objects
    "", "wA winA", "wB winB", "wA winB", "wB window", "nosuch winA"]
ARRAYS = ["waveform", "window", "wA", "winA"]  # in the patch for good
SUBARRAYS = ["wB", "winB"]  # in [pd tabs], cleared and made again
NAMES = ARRAYS + SUBARRAYS + ["nosuch"]
QUARANTINE_KB = 16384
SINGLE = ["events", "transpose", "mute", "steady", "pitchdev", "lowblock",
          "highblock", "constrain_scale"]


def number(rng):
    """A number, often far out of range; 1e+39 reads as infinity in pd."""
    r = rng.random()
    if r < 0.5:
        return rng.choice(["0", "-0", "1", "-1", "0.5", "2", "64", "100",
                           "440", "1000", "8192", "44100", "1e+10",
                           "2147483647", "2147483648", "-2147483649",
                           "1e+30", "3e+38", "-3e+38", "1e+39", "-1e+39",
                           "1e-30", "1e-45"])
    if r < 0.9:
        return "%g" % rng.uniform(-100, 2000)
    return rng.choice(NAMES)  # a symbol where a number belongs


def storm(rng, minutes, objects):
    """qlist lines: (delay ms, text). Returns lines and counts by kind."""
    lines, kinds = [], {}
    end_ms = minutes * 60000.0
    t, last, marks = 0.0, 0.0, 0
    dyn = 0  # boxes in [pd objs] since it was last cleared

    def emit(text, kind):
        nonlocal last
        lines.append("%g %s;" % (t - last, text))
        last = t
        kinds[kind] = kinds.get(kind, 0) + 1

    while t < end_ms:
        t += rng.expovariate(1 / 25.0)  # about 40 messages a second
        if marks < 99 and t >= end_ms * (marks + 1) / 100:
            marks += 1
            emit("soak-mark %d" % marks, "mark")
            continue
        target = rng.choice(["d%d" % i for i in range(objects)] + ["dyn"])
        r = rng.random()
        if r < 0.25:
            args = " ".join(number(rng) for _ in range(rng.choice([4, 4, 4, 3, 5, 0])))
            if rng.random() < 0.6:  # mostly playable grains
                args = "%d %g %g %g" % (rng.randint(1, 400), rng.uniform(20, 5000),
                                        rng.uniform(0, 0.3), rng.random())
            emit("%s grain %s" % (target, args), "grain")
        elif r < 0.35:
            emit("%s spray" % target, "spray")
        elif r < 0.42:
            emit("%s pitchspray" % target, "pitchspray")
        elif r < 0.50:
            if rng.random() < 0.7:
                args = "%d %g 100 2000 0 1 0 0.2 5 %g" % (
                    rng.randint(0, 20), rng.uniform(0, 2000), rng.uniform(5, 150))
            else:
                args = " ".join(number(rng) for _ in range(rng.choice([9, 10, 10, 12])))
            emit("%s grist %s" % (target, args), "grist")
        elif r < 0.72:
            emit("%s %s %s" % (target, rng.choice(SINGLE), number(rng)), "single")
        elif r < 0.74:
            n = rng.choice([0, 1, 2, 5, 100, 8192, 8193])
            members = " ".join("%g" % rng.uniform(-50, 3000) for _ in range(n))
            emit("%s setscale %s" % (target, members), "setscale")
        elif r < 0.77:
            names = " ".join(rng.choice(NAMES) for _ in range(rng.choice([0, 1, 2, 2])))
            emit("%s setbuf %s" % (target, names), "setbuf")
        elif r < 0.77:
            sel = rng.choice(["info", "dsp", "nosuchmessage", "bang", "list 1 2"])
            emit("%s %s" % (target, sel), "other")
        elif r < 0.78:
            if rng.random() < 0.6:
                emit("%s record %s" % (target, rng.choice(
                    ["1", "1", "0", "2", "foo", ""])), "record")
            else:
                emit("%s lag %s %s" % (target, number(rng), number(rng)),
                     "lag")
        elif r < 0.80:
            emit("nan1 %s %s" % (target, rng.choice(SINGLE)), "not-a-number")
        elif r < 0.81:
            emit("%s %s" % (rng.choice(["nanfreq", "nandur"]), target), "not-a-number")
        elif r < 0.88:
            name = rng.choice(ARRAYS + SUBARRAYS)
            op = rng.random()
            if op < 0.4:
                size = rng.choice([1, 2, 3, 64, 512, 1000, 4096, 44100, 100000])
                emit("%s resize %d" % (name, size), "array resize")
            elif op < 0.6:
                emit("%s sinesum %d 1 0.5 0.25" % (name, rng.choice([5, 61, 509, 2045])),
                     "array resize")
            elif op < 0.8:
                emit("%s const %s" % (name, rng.choice(["0", "1", "-1", "0.5"])),
                     "array rewrite")
            else:
                values = " ".join("%g" % rng.uniform(-1, 1) for _ in range(8))
                emit("%s 0 %s" % (name, values), "array rewrite")
        elif r < 0.90:
            emit("pd-tabs clear", "array delete")
            for name in SUBARRAYS:
                if rng.random() < 0.8:
                    emit("pd-tabs obj 10 10 array define %s %d" %
                         (name, rng.choice([1, 7, 64, 700, 3000])), "array create")
        elif r < 0.93:
            emit("pd dsp %d" % rng.choice([0, 1, 1]), "dsp switch")
        elif r < 0.96:
            if dyn >= 20:
                emit("pd-objs clear", "objects delete")
                dyn = 0
            emit("pd-objs obj 10 10 r dyn", "objects create")
            emit("pd-objs obj 10 10 devuziz~ %s %s" % (
                rng.choice(NAMES), rng.choice(NAMES)), "objects create")
            emit("pd-objs connect %d 0 %d 0" % (dyn, dyn + 1), "objects create")
            dyn += 2
        else:
            emit("pd dsp 1", "dsp switch")
    t = end_ms
    emit("pd dsp 1", "dsp switch")
    emit("soak-mark 100", "mark")
    emit("soak-done bang", "mark")
    return lines, kinds


PATCH = r"""#N canvas 0 0 900 700 12;
#X obj 10 10 loadbang;
#X msg 10 40 \; pd dsp 1 \; storm read %(storm)s \; storm bang;
#X obj 10 70 r storm;
#X obj 10 100 qlist;
#X obj 10 130 r soak-mark;
#X obj 10 160 print soak-mark;
#X obj 10 190 r soak-done;
#X msg 10 220 \; pd quit;
#X obj 10 250 pd tabs;
#X obj 10 280 pd objs;
#X obj 200 10 loadbang;
#X msg 200 40 1e+39;
#X obj 200 70 t f f;
#X obj 200 100 -;
#X obj 200 130 r nan1;
#X obj 200 160 list append;
#X obj 200 190 t a;
#X msg 200 220 \; \$1 \$2 \$3;
#X obj 400 130 r nanfreq;
#X obj 400 160 list append;
#X msg 400 190 \; \$1 grain 100 \$2 0.1 0.5;
#X obj 600 130 r nandur;
#X obj 600 160 list append;
#X msg 600 190 \; \$1 grain \$2 440 0.1 0.5;
"""
# 0 loadbang, 1 start, 2 r storm, 3 qlist, 4-5 marks, 6-7 quit, 8 tabs,
# 9 objs, 10-13 not-a-number made once as infinity minus infinity,
# 14-17 and 18-20 and 21-23 messages that carry it.
CONNECT = [(0, 0, 1, 0), (2, 0, 3, 0), (4, 0, 5, 0), (6, 0, 7, 0),
           (10, 0, 11, 0), (11, 0, 12, 0), (12, 1, 13, 1), (12, 0, 13, 0),
           (13, 0, 15, 1), (14, 0, 15, 0), (15, 0, 16, 0), (16, 0, 17, 0),
           (13, 0, 19, 1), (18, 0, 19, 0), (19, 0, 20, 0),
           (13, 0, 22, 1), (21, 0, 22, 0), (22, 0, 23, 0)]


def patch_text(storm_path, objects):
    lines = [PATCH % {"storm": storm_path}]
    index = 24
    conns = list(CONNECT)
    for name in ARRAYS:
        lines.append("#X obj 10 10 array define %s 1024;\n" % name)
        index += 1
    fill = index
    lines.append("#X msg 10 10 \\; waveform sinesum 1021 1 0.5 \\; window "
                 "const 1 \\; wA sinesum 509 1 \\; winA const 0.5;\n")
    lb = fill + 1
    lines.append("#X obj 10 10 loadbang;\n")
    conns.append((lb, 0, fill, 0))
    index = lb + 1
    for i in range(objects):
        args = OBJECTS[i % len(OBJECTS)]
        lines.append("#X obj 10 10 r d%d;\n" % i)
        lines.append(("#X obj 10 10 devuziz~ %s;\n" % args).replace(" ;", ";"))
        # what "record" writes: noise with not-a-number, infinities and
        # huge values in it
        lines.append("#X obj 10 10 noise~;\n")
        lines.append("#X obj 10 10 expr~ if($v1 > 0.99 \\, sqrt(-1) \\, "
                     "if($v1 < -0.99 \\, pow(10 \\, 39) \\, "
                     "if($v1 > 0.98 \\, 1e+30 \\, $v1)));\n"
                     .replace("$", "\\$"))
        conns += [(index, 0, index + 1, 0), (index + 2, 0, index + 3, 0),
                  (index + 3, 0, index + 1, 0)]
        index += 4
    for c in conns:
        lines.append("#X connect %d %d %d %d;\n" % c)
    return "".join(lines)


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True, help="directory of devuziz~")
    ap.add_argument("--wrap", default="", help="command to run pd under")
    ap.add_argument("--minutes", type=float, default=60, help="audio minutes")
    ap.add_argument("--objects", type=int, default=6)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--label", default="soak")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    work = tempfile.mkdtemp(prefix="devuziz-soak-")
    lines, kinds = storm(rng, a.minutes, a.objects)
    storm_path = os.path.join(work, "storm.txt")
    with open(storm_path, "w") as f:
        f.write("\n".join(lines) + "\n")
    patch = os.path.join(work, "soak.pd")
    with open(patch, "w") as f:
        f.write(patch_text(storm_path, a.objects))
    cmd = a.wrap.split() + ["pd", "-nogui", "-nosound", "-nomidi", "-nrt",
                            "-noprefs", "-batch", "-stderr", "-r", str(RATE),
                            "-path", os.path.abspath(a.build), patch]
    env = dict(os.environ)
    # A small quarantine, so that the sanitized pd's memory settles early.
    env["ASAN_OPTIONS"] = "quarantine_size_mb=%d" % (QUARANTINE_KB // 1024) + (
        ":" + env["ASAN_OPTIONS"] if env.get("ASAN_OPTIONS") else "")
    start = time.time()
    proc = subprocess.Popen(cmd, cwd=work, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, env=env,
                            errors="replace")
    rss = {}  # mark -> kB
    findings, tail = [], []
    console = 0
    last_mark = [time.time()]
    bad = re.compile(r"ERROR: (Address|Leak)Sanitizer|runtime error: "
                     r"|UndefinedBehaviorSanitizer|^Pd: signal ")

    def watchdog():  # no mark for two minutes: pd hangs
        while proc.poll() is None:
            if time.time() - last_mark[0] > 120:
                findings.append("no progress for 120 s: pd hangs")
                proc.kill()
            time.sleep(1)

    threading.Thread(target=watchdog, daemon=True).start()
    for line in proc.stdout:
        console += 1
        if line.startswith("soak-mark: "):
            rss[int(float(line.split()[1]))] = rss_kb(proc.pid)
            last_mark[0] = time.time()
        elif bad.search(line) and len(findings) < 20:
            findings.append(line.rstrip())
        if findings:
            tail.append(line.rstrip())
    proc.wait()
    wall = time.time() - start
    first = rss.get(10)
    mid = rss.get(50)
    end = rss.get(99)  # pd quits right after the last mark
    growth = (end - mid) if (end and mid) else None
    # A sanitized pd also fills ASan's quarantine (16 MB) as it goes.
    allowed = max(2048, (mid or 0) // 50) + (QUARANTINE_KB if a.wrap else 0)
    stable = growth is not None and growth <= allowed
    ok = proc.returncode == 0 and not findings and 100 in rss and stable
    messages = sum(v for k, v in kinds.items() if k != "mark")
    print("%s: %s" % (a.label, "OK" if ok else "FAILED"))
    print("  audio: %.2f hours (%d blocks of %d at %d Hz) in %.0f s"
          % (a.minutes / 60, a.minutes * 60 * RATE / BLOCK, BLOCK, RATE, wall))
    print("  messages: %d (%s)" % (messages, ", ".join(
        "%s %d" % kv for kv in sorted(kinds.items()) if kv[0] != "mark")))
    print("  objects: %d fixed; console lines: %d" % (a.objects, console))
    print("  RSS: %s kB at 10%%, %s kB at 50%%, %s kB at 99%% (growth "
          "allowed from 50%%: %d kB)" % (first, mid, end, allowed))
    print("  exit status: %s" % proc.returncode)
    for f in findings:
        print("  finding: " + f)
    if findings:
        print("\n".join(tail[:60]))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
