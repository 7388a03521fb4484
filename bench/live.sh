#!/usr/bin/env bash
# The live benchmark (bench/run.sh --live 1): the dense cloud while its
# object records its inlet into a 10 s buffer, beside the same cloud on the
# same buffer stored, and the cost of writing the buffer: 16 objects
# recording with empty pools beside 16 not recording, and beside 16
# vanilla [tabwrite~] writing the same signal beside their tables alone,
# once into one shared 10 s table (it stays in the cache) and once into 16
# (written to memory) (bench/live.py has the patches). Prints CPU seconds (GNU time, medians of the rounds, minus the
# baseline), ns per grain-sample and per recorded sample, and instructions
# from callgrind; every sound is checked (bench/check.py).
#
#   bench/live.sh [--runs N] [--seconds S] [--writeseconds S] [--callgrind S]
#                 [--interpolate 0|1|2] [--dir DIR]
#
# Defaults: 3 timed rounds after a warm-up, 60 s renders of the cloud and
# 120 s of the 16 writers (their cost is small against GNU time's 10 ms),
# 2 s under callgrind (0 skips), truncated reads, a new temporary
# directory.
set -euo pipefail
. "$(dirname "$0")/common.sh"
devuziz_need $DEVUZIZ_PACKAGES time valgrind

runs=3 seconds=60 writeseconds=120 callgrind=2 interpolate=0 dir=
bench_options "runs seconds writeseconds callgrind interpolate dir" "$@"
case $interpolate in 0 | 1 | 2) ;; *) echo "--interpolate takes 0, 1 or 2" >&2; exit 2 ;; esac
bench_dir
bench_build

writers="idle16 rec16 tabwrite16 tables16"
writers="$writers $(for w in $writers; do printf '%s-shared ' "$w"; done)"
names="stored live none $writers"
length() { case $1 in *16*) echo "$writeseconds" ;; *) echo "$seconds" ;; esac; }
for name in $names; do
  python3 "$root/bench/live.py" "$dir/$name" "$name" "$(length "$name")" "$interpolate"
  [ "$callgrind" = 0 ] ||
    python3 "$root/bench/live.py" "$dir/cg-$name" "$name" "$callgrind" "$interpolate"
done
echo "devuziz~ from $build; renders in $dir; interpolate $interpolate"
bench_machine

# shellcheck disable=SC2086
bench_rounds "$runs" $names

ok=0
start=500 # ms before the cloud's first grain (bench/live.py)
check() { # name expect seconds objects
  python3 "$root/bench/check.py" "$dir/$1/out.wav" "$2" "$3" "$4" "$dir/$1/log" $start || ok=1
}
echo "-- checks of the last round's sound"
check stored sound "$seconds" 1
check live sound "$seconds" 1
check none silent "$seconds" 1
for name in $writers; do check "$name" silent "$writeseconds" 1; done

irs=$dir/instructions
: > "$irs"
if [ "$callgrind" != 0 ]; then
  # shellcheck disable=SC2086
  bench_callgrind "$irs" $names
  check cg-stored sound "$callgrind" 1
  check cg-live sound "$callgrind" 1
  for name in none $writers; do check "cg-$name" silent "$callgrind" 1; done
fi

python3 - "$times" "$irs" "$seconds" "$callgrind" "$interpolate" "$writeseconds" "$root/bench" <<'PY'
import sys
times, irs, seconds, cg = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
reads = {"0": "truncated", "1": "linear", "2": "cubic"}[sys.argv[5]]
writeseconds = float(sys.argv[6])
SR, GRAINS, OBJECTS, START = 44100, 512, 16, 0.5
sys.path.insert(0, sys.argv[-1])
from timing import Rounds
timed = Rounds(times)
med, net, rounds = timed.med, timed.net, timed.rounds
def grain_samples(s):
    # from START on; the pool fills over the first 100 ms
    return GRAINS * (SR * (s - START) - 4410 / 2)
print("-- CPU, user + system of the whole pd process, medians of %d rounds (one warm-up round left out)" % len(rounds))
print("   baseline (10 s tables, oscillator, DSP, recording, no engine): %.3f s for %g s" % (med("none"), seconds))
ns = {}
for name, label in (("stored", "dense cloud, stored 10 s sound"), ("live", "dense cloud, recording into it")):
    d = net(name, "none")
    ns[name] = 1e9 * d / grain_samples(seconds)
    print("   %-32s cpu %7.3f s  net %7.3f s  %6.3f ns per grain-sample (%s reads)"
          % (label, med(name), d, ns[name], reads))
print("   recording / stored: %.3f (goal: at most 1.05)" % (ns["live"] / ns["stored"]))
written = OBJECTS * SR * writeseconds
for suffix, where in (("-shared", "one 10 s table for all, in cache"), ("", "16 tables of 10 s, to memory")):
    w = net("rec16" + suffix, "idle16" + suffix)
    t = net("tabwrite16" + suffix, "tables16" + suffix)
    print("   writing, %s: 16 objects recording net of 16 idle %.3f s, %.3f ns per recorded sample%s"
          % (where, w, 1e9 * w / written, " (goal: under 0.5)" if suffix else ""))
    print("      vanilla: 16 tabwrite~ net of their tables %.3f s, %.3f ns per written sample" % (t, 1e9 * t / written))
ir = dict(line.split() for line in open(irs))
if ir:
    print("-- instructions (callgrind, %g s renders)" % cg)
    base = int(ir["none"])
    per = {n: (int(ir[n]) - base) / grain_samples(cg) for n in ("stored", "live")}
    print("   dense cloud: stored %.2f, recording %.2f instructions per grain-sample (%.3f)"
          % (per["stored"], per["live"], per["live"] / per["stored"]))
    cw = OBJECTS * SR * cg
    for suffix in ("-shared", ""):
        print("   writing%s: %.2f instructions per recorded sample; vanilla tabwrite~ %.2f per written sample"
              % (suffix, (int(ir["rec16" + suffix]) - int(ir["idle16" + suffix])) / cw,
                 (int(ir["tabwrite16" + suffix]) - int(ir["tables16" + suffix])) / cw))
PY
[ $ok = 0 ] || { echo "FAIL: some figures above are not valid"; exit 1; }
