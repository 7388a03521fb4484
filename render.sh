#!/usr/bin/env bash
# Builds devuziz~, plays the control patch's default performance (what one
# click on PLAY does) for a while in the headless Pd, and writes the two
# output channels into a 32-bit float WAV file and its spectrogram; then
# the second demo: a spoken phrase time-stretched four times at its own
# pitch (tools/demos/stretch.sh), and the third: a spoken phrase fed in as if
# from a microphone, through a granular delay, then frozen on a vowel
# (tools/demos/live.sh), each with its spectrogram.
set -euo pipefail
DEVUZIZ_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$DEVUZIZ_ROOT/tools/setup.sh"
. "$DEVUZIZ_ROOT/tools/demos/headless.sh"
devuziz_need $DEVUZIZ_PACKAGES
build=$DEVUZIZ_ROOT/build
devuziz_build "$build"

seconds=${DEVUZIZ_RENDER_SECONDS:-20}
out=${DEVUZIZ_RENDER_DIR:-$DEVUZIZ_ROOT/out}
mkdir -p "$out"
wav=$out/vorrelin.wav
png=$out/spectrogram.png
rm -f "$wav" "$png"

# The control patch runs as an abstraction inside this wrapper, so its
# loadbang sets the defaults; the wrapper records what it sends to dac~
# into two arrays and writes them with soundfiler before Pd quits (a
# writesf~ disk thread can fall behind a fast offline run and lose the
# file's end when Pd quits).
frames=$((seconds * 44100))
wrapper=$out/render.pd
cat >"$wrapper" <<PD
#N canvas 0 0 500 300 12;
#X obj 10 10 VORRELINGUI;
#X obj 10 50 r~ vorrelin-left;
#X obj 160 50 r~ vorrelin-right;
#X obj 10 90 tabwrite~ render-left;
#X obj 10 130 loadbang;
#X msg 10 160 bang;
#X msg 10 190 \; vz-play-in 1;
#X obj 160 130 loadbang;
#X obj 160 160 delay $((seconds * 1000));
#X msg 160 190 write -bytes 4 $wav render-left render-right;
#X msg 160 250 \; pd quit;
#X obj 160 90 tabwrite~ render-right;
#X obj 300 10 array define render-left $frames;
#X obj 300 40 array define render-right $frames;
#X obj 160 220 soundfiler;
#X connect 1 0 3 0;
#X connect 2 0 11 0;
#X connect 4 0 5 0;
#X connect 4 0 6 0;
#X connect 5 0 3 0;
#X connect 5 0 11 0;
#X connect 7 0 8 0;
#X connect 8 0 9 0;
#X connect 9 0 14 0;
#X connect 14 0 10 0;
PD

devuziz_render render.sh "$wrapper" "$wav" -path "$build" \
  -path "$DEVUZIZ_ROOT/patches"
devuziz_spectrogram "$wav" "$png" "VORRELINGUI default performance, ${seconds} s" \
  "devuziz~ granular cloud"
sox --info "$wav" 2>/dev/null | grep -E 'Channels|Sample Rate|Duration|Encoding' || true
echo "sound:       $wav"
echo "spectrogram: $png"

"$DEVUZIZ_ROOT/tools/demos/stretch.sh" "$build" "$out"
sox --info "$out/stretch.wav" 2>/dev/null | grep -E 'Duration' || true
echo "spoken:      $out/phrase.wav"
echo "stretched:   $out/stretch.wav"
echo "spectrogram: $out/stretch.png"

"$DEVUZIZ_ROOT/tools/demos/live.sh" "$build" "$out"
sox --info "$out/live.wav" 2>/dev/null | grep -E 'Duration' || true
echo "live input:  $out/live-input.wav"
echo "live:        $out/live.wav"
echo "spectrogram: $out/live.png"
