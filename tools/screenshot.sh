#!/usr/bin/env bash
# Opens a patch in Pd's own GUI on a virtual X display of a laptop's size
# (1366x768) and saves a PNG of its window: tools/screenshot.sh [patch.pd
# [out.png]]. DEVUZIZ_SCREENSHOT_WINDOW=NAME takes the window of one of its
# subpatches or sections instead ([pd NAME], or NAME.pd for an abstraction).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
patch=$(realpath "${1:-$root/patches/VORRELINGUI.pd}")
png=$(realpath -m "${2:-$root/docs/control-patch.png}")
build=${DEVUZIZ_BUILD_DIR:-$root/build}
wait_s=${DEVUZIZ_SCREENSHOT_WAIT:-15}
mkdir -p "$(dirname "$png")"

if [ -z "${DEVUZIZ_IN_XVFB:-}" ]; then
  # A display of its own, whatever the caller has.
  export DEVUZIZ_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 ${DEVUZIZ_SCREEN:-1366x768x24}" "$0" "$patch" "$png"
fi

title=$(basename "$patch")
window_name=${DEVUZIZ_SCREENSHOT_WINDOW:-}
log=$(mktemp)
# Pd looks beside the patch first; the build directory holds the external.
# DEVUZIZ_SCREENSHOT_SEND: a message sent once the patch is open, such as
# "vz-play-in 1" to show the control patch playing.
send=()
[ -n "${DEVUZIZ_SCREENSHOT_SEND:-}" ] && send=(-send "$DEVUZIZ_SCREENSHOT_SEND")
if [ -n "$window_name" ]; then
  send+=(-send "pd-$window_name vis 1")
  title=$window_name
fi
pd -noaudio -nomidi -noprefs -stderr -path "$build" -path "$(dirname "$patch")" \
  "${send[@]}" -open "$patch" >"$log" 2>&1 &
pd_pid=$!
trap 'kill $pd_pid 2>/dev/null || true; wait $pd_pid 2>/dev/null || true; rm -f "$log"' EXIT

window=
for _ in $(seq $((wait_s * 10))); do
  window=$(xdotool search --onlyvisible --name "^$title" 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  kill -0 $pd_pid 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "screenshot.sh: no window for $title appeared" >&2
  cat "$log" >&2
  exit 1
fi
sleep 1.5  # let Tk finish drawing the boxes and the arrays
import -window "$window" "$png"
# A box that the GUI could not create is as much a failure as no window.
if grep -E "couldn't create|^error" "$log" >&2; then
  echo "screenshot.sh: $title opened with errors" >&2
  exit 1
fi
echo "screenshot: $png"
