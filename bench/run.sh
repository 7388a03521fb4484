#!/usr/bin/env bash
# The dense-cloud benchmark: builds devuziz~, then renders the same workload
# (44100 Hz stereo, 512 grains of 100 ms sounding at every moment, 2048-sample
# sine, 1024-sample Hann window) offline in headless Pd with [devuziz~] and
# with a voice patch of vanilla objects, in turn, and prints CPU seconds,
# ns per grain-sample, realtime factor, their ratio, instructions per
# grain-sample (callgrind), the cost of an object with an empty pool and the
# cost of 16 objects; that of a trigger inlet staying below 0 (256 objects
# with -trigger beside 256 without, enough for a timing's resolution); and
# the same cloud from [devuziz~ -channels 8] (each grain in two neighbouring
# outlets of eight) beside the stereo one. Every measured sound is checked;
# FAIL and a nonzero exit status mean the figures are not valid.
#
#   bench/run.sh [--runs N] [--seconds S] [--seconds16 S] [--callgrind S]
#                [--interpolate 0|1|2|3] [--skew S] [--dir DIR]
#   bench/run.sh --live 1 [--runs N] [--seconds S] [--callgrind S]
#                [--interpolate 0|1|2] [--dir DIR]
#
# --live 1 (first): the live benchmark, bench/live.sh: the dense cloud while
# recording into a 10 s buffer beside the same cloud on a stored sound, and
# the cost of writing the buffer beside vanilla tabwrite~.
# --runs: timed rounds after one warm-up round (default 3); --seconds: the
# render length (default 60); --seconds16: the render of 16 dense objects
# (default 10); --callgrind: the render under callgrind (default 2, 0 skips);
# --interpolate: the read of both tables (default 0, truncated; 1 linear, 2
# cubic, 3 band-limited), sent to every [devuziz~] before its first grain
# (with 3 the levels of the 2048-sample cycle take the first 0.45 s, read as
# cubic meanwhile); with 2 and 3 the vanilla voices read the waveform with
# tabread4~ (vanilla Pd has no linear read, so with 1 they keep tabread~);
# --skew: sent as "skew S" to every [devuziz~] before its first grain
# (default 0.5: nothing sent, today's grains);
# --dir: where the renders go (default
# a new temporary directory).
set -euo pipefail
. "$(dirname "$0")/common.sh"
devuziz_need $DEVUZIZ_PACKAGES time valgrind

# --live 1: the live benchmark instead (bench/live.sh, same options)
[ "${1:-}" != --live ] || { [ "${2:-}" = 0 ] || exec "$(dirname "$0")/live.sh" "${@:3}"; shift 2; }
runs=3 seconds=60 seconds16=10 callgrind=2 interpolate=0 skew=0.5 dir=
bench_options "runs seconds seconds16 callgrind interpolate skew dir" "$@"
case $interpolate in 0 | 1 | 2 | 3) ;; *) echo "--interpolate takes 0, 1, 2 or 3" >&2; exit 2 ;; esac
bench_dir
bench_build

# name case seconds objects
cases="devuziz:devuziz:$seconds:1 vanilla:vanilla:$seconds:1 none:none:$seconds:1
empty:empty:$seconds:1 empty16:empty:$seconds:16 dense16:devuziz:$seconds16:16
none16:none:$seconds16:1 devuziz8:devuziz8:$seconds:1 empty256:empty:$seconds:256
trigger256:trigger:$seconds:256"
[ "$callgrind" = 0 ] || cases="$cases cg-devuziz:devuziz:$callgrind:1 cg-vanilla:vanilla:$callgrind:1
cg-none:none:$callgrind:1 cg-empty16:empty:$callgrind:16 cg-devuziz8:devuziz8:$callgrind:1
cg-trigger16:trigger:$callgrind:16"
for c in $cases; do
  IFS=: read -r name kind s objects <<< "$c"
  python3 "$root/bench/patches.py" "$dir/$name" "$kind" "$s" "$objects" "$interpolate" "$skew"
done
echo "devuziz~ from $build; renders in $dir; interpolate $interpolate; skew $skew"
bench_machine

bench_rounds "$runs" devuziz vanilla none empty empty16 dense16 none16 devuziz8 empty256 trigger256

ok=0
check() { # name expect(sound|silent) seconds objects
  python3 "$root/bench/check.py" "$dir/$1/out.wav" "$2" "$3" "$4" "$dir/$1/log" || ok=1
}
echo "-- checks of the last round's sound"
check devuziz sound "$seconds" 1
check vanilla sound "$seconds" 1
check none silent "$seconds" 1
check empty silent "$seconds" 1
check empty16 silent "$seconds" 16
check dense16 sound "$seconds16" 16
check none16 silent "$seconds16" 1
check devuziz8 sound "$seconds" 1
check empty256 silent "$seconds" 256
check trigger256 silent "$seconds" 256

irs=$dir/instructions
: > "$irs"
if [ "$callgrind" != 0 ]; then
  for name in cg-devuziz cg-vanilla cg-none cg-empty16 cg-devuziz8 cg-trigger16; do
    wrap="valgrind --tool=callgrind --callgrind-out-file=$dir/$name/callgrind.out" bench_render "$name" \
      || { echo "FAIL: the $name render under callgrind exited non-zero"; exit 1; }
    echo "$name $(awk '/Collected :/ {print $NF}' "$dir/$name/log")" >> "$irs"
  done
  check cg-devuziz sound "$callgrind" 1
  check cg-vanilla sound "$callgrind" 1
  check cg-none silent "$callgrind" 1
  check cg-empty16 silent "$callgrind" 16
  check cg-devuziz8 sound "$callgrind" 1
  check cg-trigger16 silent "$callgrind" 16
fi

python3 - "$times" "$irs" "$seconds" "$seconds16" "$callgrind" "$interpolate" "$root/bench" <<'PY'
import sys
times, irs, seconds, seconds16, cg = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
reads = {"0": "truncated", "1": "linear", "2": "cubic", "3": "band-limited"}[sys.argv[6]]
vanilla = "vanilla Pd, 512 voices, " + ("tabread4~" if sys.argv[6] in "23" else "tabread~")
SR, GRAINS, BLOCK = 44100, 512, 64
sys.path.insert(0, sys.argv[-1])
from timing import Rounds
timed = Rounds(times)
med, net, rounds = timed.med, timed.net, timed.rounds
def grain_samples(s, objects=1):
    # the pool fills over the first 100 ms: half a grain's length short each
    return objects * GRAINS * (SR * s - 4410 / 2)
print("-- CPU, user + system of the whole pd process, medians of %d rounds (one warm-up round left out)" % len(rounds))
print("   baseline (tables, DSP, recording, no engine): %.3f s for %g s" % (med("none"), seconds))
rows = []
for name, label in (("devuziz", "devuziz~, %s reads" % reads), ("vanilla", vanilla)):
    d = net(name, "none")
    ns = 1e9 * d / grain_samples(seconds)
    rows.append(ns)
    print("   %-32s cpu %7.3f s  net %7.3f s  %6.3f ns per grain-sample  realtime factor %6.1f (net %.1f)"
          % (label, med(name), d, ns, seconds / med(name), seconds / d))
print("   vanilla / devuziz~: %.2f (ns per grain-sample), %.2f (whole-process cpu)"
      % (rows[1] / rows[0], med("vanilla") / med("devuziz")))
d8 = net("devuziz8", "none")
ns8 = 1e9 * d8 / grain_samples(seconds)
print("   %-32s cpu %7.3f s  net %7.3f s  %6.3f ns per grain-sample  realtime factor %6.1f (net %.1f)"
      % ("devuziz~ -channels 8", med("devuziz8"), d8, ns8, seconds / med("devuziz8"), seconds / d8))
print("   -channels 8 / stereo: %.3f (ns per grain-sample; goal 1.10 or less)" % (ns8 / rows[0]))
blocks = SR * seconds / BLOCK
e1, e16 = net("empty", "none"), net("empty16", "none")
print("   empty pool: 1 object net %.3f s, 16 objects net %.3f s (%.0f ns per object-block of %d samples)"
      % (e1, e16, 1e9 * e16 / blocks / 16, BLOCK))
t256 = net("trigger256", "empty256")
print("   trigger inlet below 0 (256 objects -trigger, net of 256 empty ones): %.3f s, %.3f ns per object-block sample (goal under 0.3)"
      % (t256, 1e9 * t256 / (256 * SR * seconds)))
d16 = net("dense16", "none16")
print("   16 dense objects (%g s): net %.3f s  %.3f ns per grain-sample, realtime factor %.1f"
      % (seconds16, d16, 1e9 * d16 / grain_samples(seconds16, 16), seconds16 / med("dense16")))
ir = dict(line.split() for line in open(irs))
if ir:
    print("-- instructions (callgrind, %g s renders, minus the baseline render)" % cg)
    base = int(ir["cg-none"])
    per = {}
    for name, label in (("cg-devuziz", "devuziz~, %s reads" % reads), ("cg-vanilla", vanilla),
                        ("cg-devuziz8", "devuziz~ -channels 8")):
        per[name] = (int(ir[name]) - base) / grain_samples(cg)
        print("   %-32s %7.2f instructions per grain-sample" % (label, per[name]))
    print("   vanilla / devuziz~: %.2f" % (per["cg-vanilla"] / per["cg-devuziz"]))
    print("   -channels 8 / stereo: %.3f" % (per["cg-devuziz8"] / per["cg-devuziz"]))
    b = SR * cg / BLOCK
    print("   empty pool: %.0f instructions per object-block (16 objects)"
          % ((int(ir["cg-empty16"]) - base) / b / 16))
    print("   trigger inlet below 0: %.0f instructions per object-block, %.2f per sample (16 objects, net of the empty ones)"
          % ((int(ir["cg-trigger16"]) - int(ir["cg-empty16"])) / b / 16,
             (int(ir["cg-trigger16"]) - int(ir["cg-empty16"])) / b / 16 / BLOCK))
PY
if [ "$callgrind" != 0 ]; then
  echo "-- where devuziz~'s instructions go (callgrind_annotate, ${callgrind} s render)"
  # sed reads to the end: head would close the pipe early, and with pipefail
  # its signal would end the script
  callgrind_annotate "$dir/cg-devuziz/callgrind.out" 2> /dev/null | grep -E '^ *[0-9,]+ ' | sed -n '1,6s/^/   /p'
fi
[ $ok = 0 ] || { echo "FAIL: some figures above are not valid"; exit 1; }
