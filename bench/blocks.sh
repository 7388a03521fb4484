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
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/setup.sh"
DEVUZIZ_ROOT=$root
devuziz_need $DEVUZIZ_PACKAGES

rounds=3 seconds=4 build= dir=
while [ $# -gt 0 ]; do
  case $1 in
  --rounds) rounds=$2; shift 2 ;;
  --seconds) seconds=$2; shift 2 ;;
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
fi
echo "devuziz~ from $build; patches in $dir"
echo "$(pd -version 2>&1 | head -1); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-), $(nproc) cores"
exec python3 "$root/bench/blocks.py" "$build" "$dir" "$rounds" "$seconds"
