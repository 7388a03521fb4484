#!/usr/bin/env python3
"""Checks a benchmark's sound and log, so that no figure comes from a
silent or broken render; prints one line, exits 1 on a fault.

    check.py WAV sound|silent SECONDS OBJECTS LOG [START-MS]

A "sound" render must hold the dense cloud: its length, the RMS of each
channel within 10 % of 512 incoherent grains of amplitude 0.01, a rough
frequency of 450-620 Hz and the number of grain messages its timing gives;
"silent" must be silent. Neither may print an error or a refused grain.
BENCH_RMS_TOLERANCE (default 0.1) widens the RMS range: grains of one
frequency (bench/sound.py) add up with a level that wanders more.
"""
import os, re, subprocess, sys
tolerance = float(os.environ.get("BENCH_RMS_TOLERANCE", "0.1"))
wav, expect, s, objects, log = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
# the grains begin START ms after the start (bench/live.py's cloud)
start = float(sys.argv[6]) / 1000 if len(sys.argv) > 6 else 0
def stat(ch):
    out = subprocess.run(["sox", wav, "-n", "remix", str(ch), "stat"], capture_output=True, text=True).stderr
    get = lambda key: float(re.search(key + r"[^:]*:\s*(\S+)", out).group(1))
    return get("Length"), get("RMS +amplitude"), get("Rough +frequency")
text = open(log).read()
bad = []
for line in ("could not insert grain", "couldn't create", "error"):
    if line in text:
        bad.append('"%s" printed' % line)
figures = []
for ch in (1, 2):
    length, rms, freq = stat(ch)
    figures.append("ch%d rms %.5f rough freq %.0f Hz" % (ch, rms, freq)
                   if expect == "sound" else "ch%d rms %g" % (ch, rms))
    if abs(length - s) > 0.01:
        bad.append("length %.3f s" % length)
    if expect == "sound":
        # 512 incoherent grains of amplitude 0.01: Hann (3/8), sine (1/2),
        # equal-power pan (1/2); N objects play the same grains at 1/N
        want = 0.01 * (512 * 3 / 8 / 2 / 2) ** 0.5
        want *= ((s - start) / s) ** 0.5
        if not ((1 - tolerance) * want * (1 - 0.05 / (s - start)) ** 0.5 < rms < (1 + tolerance) * want):
            bad.append("ch%d rms %.5f, want %.5f" % (ch, rms, want))
        if not 450 < freq < 620:
            bad.append("ch%d rough frequency %.0f Hz" % (ch, freq))
    elif rms >= 1e-6:
        bad.append("ch%d rms %g, want silence" % (ch, rms))
m = re.search(r"^messages: (\d+)", text, re.M)
sent = int(m.group(1)) if m else 0
if expect == "sound":
    period = 0.1955783 if "grain" in open(wav.replace("out.wav", "bench.pd")).read() else 100 / 512
    want = ((s - start) * 1000 + 10) / period + 1
    figures.append("%d messages (expected %d)" % (sent, want))
    if abs(sent - want) > 2:
        bad.append("%d messages sent, want %d" % (sent, want))
name = wav.split("/")[-2]
print("%s %-10s %.0f s: %s" % ("FAIL" if bad else "ok  ", name, s, ", ".join(figures + bad)))
sys.exit(1 if bad else 0)
