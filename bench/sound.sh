#!/usr/bin/env bash
# The sound-file benchmark: a 2 s sound read by 512 grains of 100 ms at
# every moment, each at one speed from 0.25 to 8 from a random place, with
# cubic and with band-limited reads, in turn (bench/sound.py has the
# patch); prints CPU seconds (GNU time, medians of the rounds) net of the
# same object and lead-in without grains, ns per grain-sample and the ratio
# of the two reads at each speed, and the CPU the levels took to make (the
# band-limited baseline net of the cubic one). Every sound is checked
# (bench/check.py).
#
#   bench/sound.sh [--runs N] [--seconds S] [--speeds "0.25 ... 8"] [--dir DIR]
set -euo pipefail
. "$(dirname "$0")/common.sh"
devuziz_need $DEVUZIZ_PACKAGES time

runs=3 seconds=20 speeds="0.25 0.5 1 1.5 2 3 4 8" dir=
bench_options "runs seconds speeds dir" "$@"
bench_dir
bench_build

names="base2 base3"
for mode in 2 3; do
  python3 "$root/bench/sound.py" "$dir/base$mode" base "$seconds" $mode 1
  for s in $speeds; do
    python3 "$root/bench/sound.py" "$dir/s$mode-$s" sound "$seconds" $mode "$s"
    names="$names s$mode-$s"
  done
done
echo "devuziz~ from $build; renders in $dir"
bench_machine
# shellcheck disable=SC2086
bench_rounds "$runs" $names

ok=0
# 512 grains of one frequency: their sum's level wanders more than the
# dense cloud's
export BENCH_RMS_TOLERANCE=0.35
echo "-- checks of the last round's sound"
for s in $speeds; do
  for mode in 2 3; do
    python3 "$root/bench/check.py" "$dir/s$mode-$s/out.wav" sound "$seconds" 1 "$dir/s$mode-$s/log" || ok=1
  done
done
python3 "$root/bench/check.py" "$dir/base2/out.wav" silent "$seconds" 1 "$dir/base2/log" || ok=1
python3 "$root/bench/check.py" "$dir/base3/out.wav" silent "$seconds" 1 "$dir/base3/log" || ok=1

python3 - "$times" "$seconds" "$speeds" "$root/bench" <<'PY'
import sys
times, seconds, speeds = sys.argv[1], float(sys.argv[2]), sys.argv[3].split()
sys.path.insert(0, sys.argv[-1])
from timing import Rounds
timed = Rounds(times)
med, net = timed.med, timed.net
grain_samples = 512 * (44100 * seconds - 4410 / 2)
print("-- CPU, user + system of the whole pd process, medians of %d rounds" % len(timed.rounds))
print("   the levels of the 2 s sound: %.3f s of CPU (base3 %.3f s net of base2 %.3f s)"
      % (net("base3", "base2"), med("base3"), med("base2")))
for s in speeds:
    c = 1e9 * net("s2-" + s, "base2") / grain_samples
    b = 1e9 * net("s3-" + s, "base3") / grain_samples
    print("   speed %-5s cubic %6.3f  band-limited %6.3f ns per grain-sample  ratio %.2f" % (s, c, b, b / c))
PY
[ $ok = 0 ] || { echo "FAIL: some figures above are not valid"; exit 1; }
