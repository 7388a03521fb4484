#!/usr/bin/env bash
# The live demo: a phrase spoken by espeak-ng is played into devuziz~'s
# inlet as if from a microphone and recorded into a 3 s live buffer. The
# voice (dry, in the middle) comes back through a granular delay: copies
# 100 ms behind on the left, 400 ms behind on the right and, in the middle,
# 250 ms behind an octave up (steady clouds of 80 ms Hann grains, two
# sounding at once in each copy), from 500 ms on, once the buffer holds
# enough of the voice for every copy. On the phrase's longest steady vowel the
# recording stops (record 0) and a cloud of grains from the last moments
# holds the vowel for a few seconds. Writes the input, the demo and its
# spectrogram into OUT-DIR, and the times in live.txt.
# Usage: live.sh BUILD-DIR OUT-DIR [PHRASE] [HOLD-SECONDS]
set -euo pipefail
. "$(dirname "$0")/headless.sh"
build=$1 out=$2
phrase=${3:-"A voice comes in, and comes back a moment later. Then it holds one vowel, and stays."}
hold=${4:-4}
mkdir -p "$out"
rm -f "$out/live-input.wav" "$out/live.wav" "$out/live.png" "$out/live.txt"
espeak-ng -s 140 -w "$out/live-voice.wav" "$phrase"
sox -V1 "$out/live-voice.wav" -e floating-point -b 32 "$out/live-input.wav" \
  rate 44100
rm -f "$out/live-voice.wav"

# The vowel: the longest run of 10 ms frames whose pitch (autocorrelation
# at 8 kHz) stays within 6 % of the run's first; the freeze comes 20 ms
# before the run's end, and the held grains (60 ms long) start 70 ms to the
# run's length behind it, so they play the vowel alone and never reach the
# frozen head.
read -r samples freeze reach < <(python3 - "$out/live-input.wav" <<'PY'
import array, subprocess, sys
path = sys.argv[1]
n = int(subprocess.run(["soxi", "-s", path], capture_output=True, text=True,
                       check=True).stdout)
raw = subprocess.run(["sox", "-V1", path, "-t", "raw", "-e", "floating-point",
                      "-b", "32", "-", "rate", "8k"], capture_output=True,
                     check=True).stdout
x = array.array("f")
x.frombytes(raw)
rate, frame, hop = 8000, 320, 80
loudest = max(sum(v * v for v in x[i:i + frame])
              for i in range(0, len(x) - frame, hop))
pitches = []
for i in range(0, len(x) - frame, hop):
    f = x[i:i + frame]
    e = sum(v * v for v in f)
    p = None
    if e > 0.05 * loudest:
        r = {lag: sum(a * b for a, b in zip(f, f[lag:])) / e
             for lag in range(rate // 400, rate // 60)}
        best = max(r, key=r.get)
        if r[best] > 0.5:
            p = rate / best
    pitches.append(p)
best = (0, 0)  # (length, end) in frames
start = 0
for i in range(1, len(pitches) + 1):
    ok = i < len(pitches) and pitches[i] and pitches[start] and \
        abs(pitches[i] / pitches[start] - 1) < 0.06
    if not ok:
        if pitches[start] and i - start > best[0]:
            best = (i - start, i)
        start = i
length_ms = best[0] * hop * 1000 // rate
end_ms = best[1] * hop * 1000 // rate
print(n, end_ms - 20, max(length_ms - 20, 90))
PY
)
# Seconds of output: the phrase or the freeze and its hold, whichever ends
# later, and 300 ms of ringing.
total=$(python3 -c "print(int(44100 * (max($samples / 44100, $freeze / 1000 + $hold) + 0.3)))")
taps_stop=$((freeze - 200)) # the delay's last cloud has sounded out by then
echo "input $samples samples; freeze at $freeze ms; held grains up to $reach ms behind; hold $hold s" \
  >"$out/live.txt"

cat >"$out/live.pd" <<PD
#N canvas 0 0 760 560 12;
#X obj 10 10 loadbang;
#X obj 10 40 t b b b;
#X msg 10 70 read -resize live-input.wav live-input;
#X obj 10 100 soundfiler;
#X msg 200 70 \; pd dsp 1 \; lz record 1 \; lz interpolate 2 \; lz steady 1 \; live-window cosinesum 2048 0.5 -0.5;
#X obj 10 140 tabplay~ live-input;
#X obj 10 480 r lz;
#X obj 10 510 devuziz~ live live-window;
#X obj 300 480 tabwrite~ live-left;
#X obj 450 480 tabwrite~ live-right;
#X obj 120 170 *~ 0.5;
#X obj 400 10 array define live-input;
#X obj 400 40 array define live 132300;
#X obj 400 70 array define live-window 2048;
#X obj 400 100 array define live-left $total;
#X obj 400 130 array define live-right $total;
#X obj 10 200 t b b b b;
#X obj 200 230 metro 160;
#X msg 200 260 \; lz grist 4 160 1 1 0.15 0.15 0.3 0.3 80 80 \; lz lag 100 100 \; lz speed 1 1 \; lz spray \; lz grist 4 160 1 1 0.85 0.85 0.25 0.25 80 80 \; lz lag 400 400 \; lz speed 1 1 \; lz spray \; lz grist 4 160 1 1 0.5 0.5 0.2 0.2 80 80 \; lz lag 250 250 \; lz speed 2 2 \; lz spray;
#X obj 10 230 delay $taps_stop;
#X msg 10 260 stop;
#X obj 100 300 delay $freeze;
#X msg 100 330 \; lz record 0 \; lz grist 3 30 1 1 0.2 0.8 0.3 0.3 60 60 \; lz lag 70 $reach \; lz speed 1 1;
#X obj 300 330 metro 30;
#X msg 300 360 \; lz spray;
#X obj 100 390 delay $((hold * 1000));
#X msg 100 420 stop;
#X obj 500 300 delay $((total * 1000 / 44100));
#X msg 500 330 write -bytes 4 live.wav live-left live-right;
#X obj 500 360 soundfiler;
#X msg 500 390 \; pd quit;
#X obj 200 200 delay 500;
#X connect 0 0 1 0;
#X connect 1 0 16 0;
#X connect 1 1 4 0;
#X connect 1 2 2 0;
#X connect 2 0 3 0;
#X connect 6 0 7 0;
#X connect 5 0 7 0;
#X connect 5 0 10 0;
#X connect 10 0 8 0;
#X connect 10 0 9 0;
#X connect 7 0 8 0;
#X connect 7 1 9 0;
#X connect 16 0 5 0;
#X connect 16 0 8 0;
#X connect 16 0 9 0;
#X connect 16 1 31 0;
#X connect 31 0 17 0;
#X connect 16 1 19 0;
#X connect 16 2 21 0;
#X connect 16 3 27 0;
#X connect 17 0 18 0;
#X connect 19 0 20 0;
#X connect 20 0 17 0;
#X connect 21 0 22 0;
#X connect 21 0 23 0;
#X connect 21 0 25 0;
#X connect 23 0 24 0;
#X connect 25 0 26 0;
#X connect 26 0 23 0;
#X connect 27 0 28 0;
#X connect 28 0 29 0;
#X connect 29 0 30 0;
PD

devuziz_render live.sh "$out/live.pd" "$out/live.wav" -path "$build"
devuziz_spectrogram "$out/live.wav" "$out/live.png" \
  "\"$phrase\": a granular delay, then a freeze" \
  "espeak-ng into devuziz~ record 1: copies 100 and 400 ms behind, 250 ms an octave up; record 0 on a vowel"
