#!/usr/bin/env bash
# Builds devuziz~ and vorrelin and runs every test in the real headless Pd,
# then the same tests again with a sanitized build of the external.
set -euo pipefail
DEVUZIZ_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$DEVUZIZ_ROOT/tools/setup.sh"
devuziz_need $DEVUZIZ_PACKAGES
build=$DEVUZIZ_ROOT/build
devuziz_build "$build"
(cd "$build" && ctest --output-on-failure -j "$(nproc)")
sanitized=$DEVUZIZ_ROOT/build-sanitized
devuziz_build "$sanitized" -DDEVUZIZ_SANITIZE=ON
echo "sanitized build (ASan, UBSan, leaks):"
(cd "$sanitized" && ctest --output-on-failure -j "$(nproc)")
