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
. "$(dirname "$0")/common.sh"
devuziz_need $DEVUZIZ_PACKAGES jackd2

rounds=3 seconds=5 before=a6cf728 dir=
bench_options "rounds seconds before dir" "$@"
bench_dir
bench_build
rm -rf "$dir/before" && mkdir -p "$dir/before"
git -C "$root" archive "$before" | tar -x -C "$dir/before"
DEVUZIZ_ROOT=$dir/before devuziz_build "$dir/before/build" -DBUILD_TESTING=OFF
export JACK_DEFAULT_SERVER=devuziz-bench-$$
echo "devuziz~ from $build ($(git -C "$root" rev-parse --short HEAD)), before: $before; runs in $dir"
bench_machine "$(jackd --version 2>&1 | head -1)"
exec python3 "$root/bench/jack.py" run "$dir" "$seconds" "$rounds" "$dir/before/build" "$build"
