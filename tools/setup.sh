# Sourced by the top-level scripts: installs what the project needs from
# Debian's archive when run as root, otherwise names the one command to run.
# The GUI test and tools/screenshot.sh open Pd's own GUI on a virtual display;
# clang and its runtimes build the fuzzer.
DEVUZIZ_PACKAGES="puredata-core puredata-dev cmake g++ make python3 faketime sox
  puredata-gui xvfb xauth xdotool imagemagick fonts-dejavu-core
  clang libclang-rt-14-dev"

# valgrind runs the real-time safety check of the per-block routine.
DEVUZIZ_PACKAGES="$DEVUZIZ_PACKAGES valgrind"

devuziz_need() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" = 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if [ -z "${DEVUZIZ_APT_UPDATED:-}" ]; then
      apt-get update -qq >/dev/null && DEVUZIZ_APT_UPDATED=1
    fi
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "missing packages; run: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
}

devuziz_build() {
  local dir=$1; shift
  cmake -S "$DEVUZIZ_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)" 2>&1 | grep -v '^\[' || true
  [ -f "$dir/devuziz~.pd_linux" ] && [ -x "$dir/vorrelin" ]
}
