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
. "$(dirname "$0")/common.sh"
devuziz_need $DEVUZIZ_PACKAGES

reps=1000 build= dir=
bench_options "reps build dir" "$@"
bench_dir
if [ -z "$build" ]; then
  bench_build
  echo "devuziz~ from $build ($(git -C "$root" rev-parse --short HEAD)); patches and logs in $dir"
else
  echo "devuziz~ from $build; patches and logs in $dir"
fi
bench_machine
exec python3 "$root/bench/latency.py" "$build" "$dir" "$reps"
