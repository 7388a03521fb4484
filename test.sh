#!/usr/bin/env bash
# Builds devuziz~ and vorrelin and runs every test in the real headless Pd.
set -euo pipefail
DEVUZIZ_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$DEVUZIZ_ROOT/tools/setup.sh"
devuziz_need $DEVUZIZ_PACKAGES
build=$DEVUZIZ_ROOT/build
devuziz_build "$build"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
