#!/usr/bin/env bash
# Builds devuziz~ and vorrelin and runs every test in the real headless Pd,
# then the same tests with a sanitized build of the external while the
# fuzzer runs for a minute (DEVUZIZ_FUZZ_SECONDS) beside them.
set -euo pipefail
DEVUZIZ_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$DEVUZIZ_ROOT/tools/setup.sh"
devuziz_need $DEVUZIZ_PACKAGES
build=$DEVUZIZ_ROOT/build
sanitized=$DEVUZIZ_ROOT/build-sanitized
fuzz=$DEVUZIZ_ROOT/build-fuzz
devuziz_build "$build"
devuziz_build "$sanitized" -DDEVUZIZ_SANITIZE=ON
cmake -S "$DEVUZIZ_ROOT/tests/fuzz" -B "$fuzz" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$fuzz" -j "$(nproc)" 2>&1 | grep -v '^\[' || true

(cd "$build" && ctest --output-on-failure -j "$(nproc)")
(cd "$fuzz" && ctest -V) >"$fuzz/fuzz.log" 2>&1 &
fuzzing=$!
echo "sanitized build (ASan, UBSan, leaks):"
status=0
(cd "$sanitized" && ctest --output-on-failure -j "$(nproc)") || status=$?
echo "fuzzer:"
if wait "$fuzzing"; then
  grep -oE 'devuziz fuzz:.*|Done [0-9]+ runs.*|[0-9]+% tests passed.*' "$fuzz/fuzz.log"
else
  cat "$fuzz/fuzz.log"
  status=1
fi
exit "$status"
