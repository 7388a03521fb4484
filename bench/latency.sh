#!/usr/bin/env bash
# The latency benchmark: builds devuziz~, then times each kind of message at
# its worst in the real headless Pd with Pd's own [realtime], beside vanilla
# messages of comparable work, and prints medians and maxima (see
# bench/latency.py for the cases and how console lines are set apart).
#
#   bench/latency.sh [--reps N] [--build DIR] [--dir DIR]
#
# --reps: turns of each case (default 1000, the first 5 left out);
# --build: an existing build of devuziz~ to time instead (an earlier commit);
# --dir: where the patches and logs go (default a new temporary directory).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/setup.sh"
DEVUZIZ_ROOT=$root
devuziz_need $DEVUZIZ_PACKAGES

reps=1000 build= dir=
while [ $# -gt 0 ]; do
  case $1 in
  --reps) reps=$2; shift 2 ;;
  --build) build=$2; shift 2 ;;
  --dir) dir=$2; shift 2 ;;
  -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
dir=${dir:-$(mktemp -d)}
mkdir -p "$dir" && dir=$(cd "$dir" && pwd)
if [ -z "$build" ]; then
  build=$root/build-bench
  devuziz_build "$build" -DBUILD_TESTING=OFF
  echo "devuziz~ from $build ($(git -C "$root" rev-parse --short HEAD)); patches and logs in $dir"
else
  echo "devuziz~ from $build; patches and logs in $dir"
fi
echo "$(pd -version 2>&1 | head -1); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-), $(nproc) cores"
exec python3 "$root/bench/latency.py" "$build" "$dir" "$reps"
