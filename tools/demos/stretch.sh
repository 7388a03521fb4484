#!/usr/bin/env bash
# The stretch demo: a phrase spoken by espeak-ng, time-stretched four times
# at its own pitch by devuziz~ in the headless Pd (grains of 60 ms from a
# scan head at a quarter of the sound's speed, cubic reads), written with
# the spoken original and a spectrogram into OUT-DIR.
# Usage: stretch.sh BUILD-DIR OUT-DIR [PHRASE]
set -euo pipefail
. "$(dirname "$0")/headless.sh"
build=$1 out=$2
phrase=${3:-"Granular synthesis stretches the time of a sound, and keeps its pitch."}
mkdir -p "$out"
rm -f "$out/phrase.wav" "$out/stretch.wav" "$out/stretch.png"
espeak-ng -w "$out/phrase-voice.wav" "$phrase"
# Pd runs at 44100 Hz: the phrase at the same rate, as 32-bit floats.
sox -V1 "$out/phrase-voice.wav" -e floating-point -b 32 "$out/phrase.wav" \
  rate 44100
rm -f "$out/phrase-voice.wav"

# Once the phrase is read (n samples): 1x speed is 44100 / n Hz, so that
# every grain plays at the phrase's own pitch; the head scans at 0.25, so
# the phrase lasts 4 n samples. A steady cloud of 8 grains every 60 ms
# keeps 8 grains of 60 ms sounding at once; the position spread of +-0.002
# (a few ms) keeps them from lining up into a comb. The clouds stop while
# the head is 130 ms of the phrase short of its end: the waveform is
# periodic, and a later grain would read on past the end into its start.
# Both channels are recorded into arrays sized to the stretch (4 n, less the
# 130 ms, plus 200 ms of ringing: 4 n - 14112 samples) and written by
# soundfiler at once, before Pd quits: writesf~'s disk thread can fall
# behind a fast offline run, print about it and lose the file's end.
cat >"$out/stretch.pd" <<'PD'
#N canvas 0 0 700 520 12;
#X obj 10 10 loadbang;
#X obj 10 40 t b b b;
#X msg 10 70 read -resize phrase.wav phrase;
#X obj 10 100 soundfiler;
#X obj 10 130 t f f f;
#X obj 200 160 expr 44100 / \$f1;
#X msg 200 190 \; sz interpolate 2 \; sz steady 1 \; sz position -0.002 0.002 \; sz seek 0 \; sz scan 0.25 \; sz grist 8 60 \$1 \$1 0.3 0.7 0.6 0.6 60 60;
#X obj 10 160 expr 4 * (\$f1 / 44.1 - 130);
#X obj 10 190 t f b;
#X msg 100 220 bang;
#X obj 10 250 delay;
#X obj 10 280 t b b;
#X msg 10 310 stop;
#X obj 100 340 delay 200;
#X msg 100 370 write -bytes 4 stretch.wav stretch-left stretch-right;
#X msg 100 400 \; pd quit;
#X obj 300 250 metro 60;
#X msg 300 280 \; sz spray;
#X msg 400 70 \; pd dsp 1;
#X msg 500 40 \; stretch-window cosinesum 2048 0.5 -0.5;
#X obj 10 440 r sz;
#X obj 10 470 devuziz~ phrase stretch-window;
#X obj 300 470 tabwrite~ stretch-left;
#X obj 450 400 array define phrase;
#X obj 450 430 array define stretch-window 2048;
#X obj 300 500 tabwrite~ stretch-right;
#X obj 200 100 expr 4 * \$f1 - 14112;
#X msg 200 130 \; stretch-left resize \$1 \; stretch-right resize \$1;
#X obj 100 430 soundfiler;
#X obj 450 460 array define stretch-left;
#X obj 450 490 array define stretch-right;
#X connect 0 0 1 0;
#X connect 1 0 2 0;
#X connect 1 1 18 0;
#X connect 1 2 19 0;
#X connect 2 0 3 0;
#X connect 3 0 4 0;
#X connect 4 2 5 0;
#X connect 4 1 26 0;
#X connect 26 0 27 0;
#X connect 5 0 6 0;
#X connect 4 0 7 0;
#X connect 7 0 8 0;
#X connect 8 1 9 0;
#X connect 8 1 16 0;
#X connect 9 0 22 0;
#X connect 9 0 25 0;
#X connect 8 0 10 0;
#X connect 10 0 11 0;
#X connect 11 1 12 0;
#X connect 12 0 16 0;
#X connect 11 0 13 0;
#X connect 13 0 14 0;
#X connect 14 0 28 0;
#X connect 28 0 15 0;
#X connect 16 0 17 0;
#X connect 20 0 21 0;
#X connect 21 0 22 0;
#X connect 21 1 25 0;
PD

devuziz_render stretch.sh "$out/stretch.pd" "$out/stretch.wav" -path "$build"
devuziz_spectrogram "$out/stretch.wav" "$out/stretch.png" \
  "\"$phrase\" stretched 4 times by devuziz~, pitch kept" \
  "espeak-ng, then devuziz~ clouds from a scan head at 0.25 (scan, position, cubic reads)"
