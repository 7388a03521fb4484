#!/bin/sh
# Runs the fuzzer for DEVUZIZ_FUZZ_SECONDS (default 60) from the corpus.
# Usage: fuzz.sh FUZZER CORPUS WORKDIR
set -eu
fuzzer=$1 corpus=$2 work=$3
mkdir -p "$work/new"
exec "$fuzzer" -max_total_time="${DEVUZIZ_FUZZ_SECONDS:-60}" -timeout=60 \
  -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$work/" \
  "$work/new" "$corpus"
