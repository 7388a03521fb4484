#!/usr/bin/env bash
# The renderer's worst case per grain-sample, beside the dense cloud: builds
# devuziz~ and renders 512 grains sounding throughout under [block~ N] for N
# from 1 to 2048, in each read mode, ordinary grains and grains that every
# build renders sample by sample (see bench/blocks.py).
#
#   bench/blocks.sh [--rounds N] [--seconds S] [--build DIR] [--dir DIR]
#
# --rounds: renders of each case (default 3); --seconds: each render
# (default 4); --build: an existing build of devuziz~ to measure instead;
# --dir: where the patches go (default a new temporary directory).
set -euo pipefail
. "$(dirname "$0")/common.sh"
devuziz_need $DEVUZIZ_PACKAGES valgrind

rounds=3 seconds=4 build= dir=
bench_options "rounds seconds build dir" "$@"
bench_dir
[ -n "$build" ] || bench_build
echo "devuziz~ from $build; patches in $dir"
bench_machine
exec python3 "$root/bench/blocks.py" "$build" "$dir" "$rounds" "$seconds"
