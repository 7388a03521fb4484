#!/usr/bin/env bash
# The soak: an hour of audio (DEVUZIZ_SOAK_MINUTES) in the real pd under a
# storm of messages and table changes, at once as a plain and as a
# sanitized build; prints the figures of both. Not part of ./test.sh.
set -euo pipefail
DEVUZIZ_ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$DEVUZIZ_ROOT/tools/setup.sh"
devuziz_need $DEVUZIZ_PACKAGES
minutes=${DEVUZIZ_SOAK_MINUTES:-60}
seed=${DEVUZIZ_SOAK_SEED:-1}
devuziz_build "$DEVUZIZ_ROOT/build"
devuziz_build "$DEVUZIZ_ROOT/build-sanitized" -DDEVUZIZ_SANITIZE=ON
soak="python3 $DEVUZIZ_ROOT/tools/soak.py --minutes $minutes --seed $seed"
log=$(mktemp -d)
$soak --build "$DEVUZIZ_ROOT/build" --label plain >"$log/plain" 2>&1 &
plain=$!
status=0
DEVUZIZ_BUILD_DIR=$DEVUZIZ_ROOT/build-sanitized \
  $soak --build "$DEVUZIZ_ROOT/build-sanitized" --label sanitized \
  --wrap "$DEVUZIZ_ROOT/tests/hosts/sanitized-pd" >"$log/sanitized" 2>&1 || status=1
wait "$plain" || status=1
cat "$log/plain" "$log/sanitized"
exit "$status"
