#!/usr/bin/env bash
# The stereo benchmark: the dense cloud (bench/run.sh) from a stereo source,
# [devuziz~ waveform window -right right], beside the same cloud from the
# mono waveform, and the vanilla voice patch reading both tables (two
# tabread~ per voice) beside it reading one, all in one run: CPU seconds
# (GNU time, medians of the rounds, minus the baseline), ns per
# grain-sample and instructions per grain-sample (callgrind), and the cost
# of a stereo grain over a mono one (goal 1.6 or less). Every sound is
# checked (bench/check.py).
#
#   bench/stereo.sh [--runs N] [--seconds S] [--callgrind S]
#                   [--interpolate 0|1|2] [--dir DIR]
#
# Defaults: 3 timed rounds after a warm-up, 60 s renders, 2 s under
# callgrind (0 skips), truncated reads, a new temporary directory.
set -euo pipefail
. "$(dirname "$0")/common.sh"
devuziz_need $DEVUZIZ_PACKAGES time valgrind

runs=3 seconds=60 callgrind=2 interpolate=0 dir=
bench_options "runs seconds callgrind interpolate dir" "$@"
case $interpolate in 0 | 1 | 2) ;; *) echo "--interpolate takes 0, 1 or 2" >&2; exit 2 ;; esac
bench_dir
bench_build

names="devuziz stereo vanilla vanilla2 none"
for name in $names; do
  python3 "$root/bench/patches.py" "$dir/$name" "$name" "$seconds" 1 "$interpolate"
  [ "$callgrind" = 0 ] ||
    python3 "$root/bench/patches.py" "$dir/cg-$name" "$name" "$callgrind" 1 "$interpolate"
done
echo "devuziz~ from $build; renders in $dir; interpolate $interpolate"
bench_machine

# shellcheck disable=SC2086
bench_rounds "$runs" $names

ok=0
check() { # name expect seconds
  python3 "$root/bench/check.py" "$dir/$1/out.wav" "$2" "$3" 1 "$dir/$1/log" || ok=1
}
echo "-- checks of the last round's sound"
for name in devuziz stereo vanilla vanilla2; do check "$name" sound "$seconds"; done
check none silent "$seconds"

irs=$dir/instructions
: > "$irs"
if [ "$callgrind" != 0 ]; then
  # shellcheck disable=SC2086
  bench_callgrind "$irs" $names
  for name in devuziz stereo vanilla vanilla2; do check "cg-$name" sound "$callgrind"; done
  check cg-none silent "$callgrind"
fi

python3 - "$times" "$irs" "$seconds" "$callgrind" "$interpolate" "$root/bench" <<'PY'
import sys
times, irs, seconds, cg = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
reads = {"0": "truncated", "1": "linear", "2": "cubic"}[sys.argv[5]]
read = "tabread4~" if sys.argv[5] == "2" else "tabread~"
SR, GRAINS = 44100, 512
sys.path.insert(0, sys.argv[-1])
from timing import Rounds
timed = Rounds(times)
med, net = timed.med, timed.net
def grain_samples(s):
    # the pool fills over the first 100 ms: half a grain's length short each
    return GRAINS * (SR * s - 4410 / 2)
rows = (("devuziz", "devuziz~ mono, %s reads" % reads),
        ("stereo", "devuziz~ -right, %s reads" % reads),
        ("vanilla", "vanilla Pd, one %s a voice" % read),
        ("vanilla2", "vanilla Pd, two %s a voice" % read))
print("-- CPU, user + system of the whole pd process, medians of %d rounds (one warm-up round left out)" % len(timed.rounds))
print("   baseline (tables, DSP, recording, no engine): %.3f s for %g s" % (med("none"), seconds))
ns = {}
for name, label in rows:
    d = net(name, "none")
    ns[name] = 1e9 * d / grain_samples(seconds)
    print("   %-36s cpu %7.3f s  net %7.3f s  %6.3f ns per grain-sample" % (label, med(name), d, ns[name]))
print("   stereo / mono: devuziz~ %.2f (goal 1.6 or less), vanilla %.2f"
      % (ns["stereo"] / ns["devuziz"], ns["vanilla2"] / ns["vanilla"]))
print("   vanilla stereo / devuziz~ stereo: %.2f" % (ns["vanilla2"] / ns["stereo"]))
ir = dict(line.split() for line in open(irs))
if ir:
    print("-- instructions (callgrind, %g s renders, minus the baseline render)" % cg)
    base = int(ir["none"])
    per = {}
    for name, label in rows:
        per[name] = (int(ir[name]) - base) / grain_samples(cg)
        print("   %-36s %7.2f instructions per grain-sample" % (label, per[name]))
    print("   stereo / mono: devuziz~ %.2f, vanilla %.2f"
          % (per["stereo"] / per["devuziz"], per["vanilla2"] / per["vanilla"]))
PY
[ $ok = 0 ] || { echo "FAIL: some figures above are not valid"; exit 1; }
