#!/usr/bin/env bash
# The real-time run: a JACK server with its dummy backend (64-frame periods,
# 44100 Hz) plays Pd in callback mode, so that a late block or a long message
# is a late period, an xrun. Counts, in rounds, the most dense [devuziz~]
# objects (512 sounding grains each) and the most copies of the vanilla voice
# patch of bench/patches.py that play a window without an xrun, and the
# xruns of a burst of heavy clouds with the build of an earlier commit and
# with this one (see bench/jack.py). Figures only: a timing never fails.
#
#   bench/jack.sh [--rounds N] [--seconds S] [--before COMMIT] [--dir DIR]
#
# --rounds: rounds (default 3); --seconds: each counted window (default 5);
# --before: the commit to compare the burst with (default a6cf728, before the
# per-cloud bounds); --dir: where builds, patches and logs go (default a new
# temporary directory).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/setup.sh"
DEVUZIZ_ROOT=$root
devuziz_need $DEVUZIZ_PACKAGES jackd2

rounds=3 seconds=5 before=a6cf728 dir=
while [ $# -gt 0 ]; do
  case $1 in
  --rounds) rounds=$2; shift 2 ;;
  --seconds) seconds=$2; shift 2 ;;
  --before) before=$2; shift 2 ;;
  --dir) dir=$2; shift 2 ;;
  -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
dir=${dir:-$(mktemp -d)}
mkdir -p "$dir" && dir=$(cd "$dir" && pwd)
build=$root/build-bench
devuziz_build "$build" -DBUILD_TESTING=OFF
rm -rf "$dir/before" && mkdir -p "$dir/before"
git -C "$root" archive "$before" | tar -x -C "$dir/before"
DEVUZIZ_ROOT=$dir/before devuziz_build "$dir/before/build" -DBUILD_TESTING=OFF
export JACK_DEFAULT_SERVER=devuziz-bench-$$
echo "devuziz~ from $build ($(git -C "$root" rev-parse --short HEAD)), before: $before; runs in $dir"
echo "$(pd -version 2>&1 | head -1); $(jackd --version 2>&1 | head -1); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-), $(nproc) cores"
exec python3 "$root/bench/jack.py" run "$dir" "$seconds" "$rounds" "$dir/before/build" "$build"
