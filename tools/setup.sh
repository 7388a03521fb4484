# Sourced by the top-level scripts: installs what the project needs from
# Debian's archive when run as root, otherwise names the one command to run.
# The GUI test and tools/screenshot.sh open Pd's own GUI on a virtual display;
# clang and its runtimes build the fuzzer; espeak-ng speaks the phrase of
# the stretch demo.
DEVUZIZ_PACKAGES="puredata-core puredata-dev cmake g++ make python3 faketime sox
  puredata-gui xvfb xauth xdotool imagemagick fonts-dejavu-core
  clang libclang-rt-14-dev espeak-ng"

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
  # (Pd64's binaries are named -64.so and -64.dll)
  local built=
  for f in "$dir/devuziz~".{pd_linux,m_amd64} "$dir/devuziz~".*-64.{so,dll}; do
    [ -f "$f" ] && built=1
  done
  [ -n "$built" ] || return 1
  [ -x "$dir/vorrelin" ] || [ -f "$dir/vorrelin.exe" ]
}

# ---- other Pds and arm64, for the test matrix and the packages

# What cross-builds and runs devuziz~ for arm64 under emulation: the cross
# compiler, qemu, and the arm64 libraries that Pd and the tests load.
DEVUZIZ_ARM64_PACKAGES="g++-aarch64-linux-gnu qemu-user-static libc6:arm64
  libstdc++6:arm64 libasound2:arm64 libjack-jackd2-0:arm64 libportaudio2:arm64
  libfaketime:arm64"
# Pd releases unpacked under .deps/ (suite, architecture, version prefix):
# Debian 13's current Pd, and Debian 12's for arm64 (Raspberry Pi OS's).
DEVUZIZ_PD_CURRENT="trixie amd64 0.55"
DEVUZIZ_PD_ARM64="bookworm arm64 0.53"
# (the scripts that source this may set DEVUZIZ_ROOT only afterwards)
DEVUZIZ_DEPS=${DEVUZIZ_DEPS:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/.deps}

devuziz_need_arm64() {
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    if [ "$(id -u)" != 0 ]; then
      echo "arm64 packages missing; run: sudo dpkg --add-architecture arm64" >&2
      exit 1
    fi
    dpkg --add-architecture arm64
    DEVUZIZ_APT_UPDATED=
  fi
  devuziz_need $DEVUZIZ_ARM64_PACKAGES
}

# The machine's own Debian archive, read from its apt sources (one-line or
# deb822), so the project names no address of its own.
devuziz_debian_archive() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      /^[[:space:]]*deb[[:space:]]/ {
        for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/ && $i ~ /:\/\//) {
          if ($(i + 1) !~ /-security/) { print $i; exit }
          break
        }
      }
      /^URIs:/ { uri = $2 }
      /^Suites:/ && uri != "" { if ($0 !~ /-security/ || NF > 2) { print uri; exit } }
      /^$/ { uri = "" }' "$f"
  done | grep -m1 . || { echo "no Debian archive in /etc/apt" >&2; return 1; }
}

# Unpacks puredata-core of SUITE for ARCH into .deps/pd-SUITE-ARCH through a
# private apt configuration (its own sources, lists and cache under .deps/),
# leaving the machine's apt alone; prints the path of its pd binary.
devuziz_fetch_pd() {
  local suite=$1 arch=$2 want=$3
  local apt=$DEVUZIZ_DEPS/apt-$suite dest=$DEVUZIZ_DEPS/pd-$suite-$arch
  local bin=$dest/usr/bin/puredata
  if [ -x "$bin" ] && [ -f "$dest/version" ] && grep -q "^$want" "$dest/version"; then
    echo "$bin"
    return 0
  fi
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/debs"
  local archive
  archive=$(devuziz_debian_archive)
  echo "deb [arch=amd64,arm64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $suite main" \
    >"$apt/sources.list"
  local opts=(-o Dir::Etc::SourceList="$apt/sources.list"
    -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists="$apt/lists"
    -o Dir::Cache="$apt/cache" -o APT::Architectures::=amd64
    -o APT::Architectures::=arm64 -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update -qq >/dev/null
  rm -f "$apt/debs/"puredata-core_*_"$arch".deb
  (cd "$apt/debs" && apt-get "${opts[@]}" download -qq "puredata-core:$arch" >/dev/null)
  rm -rf "$dest"
  dpkg -x "$apt/debs/"puredata-core_*_"$arch".deb "$dest"
  dpkg-deb -f "$apt/debs/"puredata-core_*_"$arch".deb Version >"$dest/version"
  grep -q "^$want" "$dest/version" || {
    echo "puredata-core of $suite is $(cat "$dest/version"), not $want" >&2
    return 1
  }
  echo "$bin"
}

# "0.55.2" from a pd binary (after the emulator it needs, if any).
devuziz_pd_version() {
  local pd=$1; shift
  "$@" "$pd" -version 2>&1 | sed -n 's/^Pd-\([0-9.]*\).*/\1/p'
}

# ---- Windows (cross-built with mingw-w64, run under Wine) and libpd

# The cross compiler and its runtime (winpthread, which Pd's DLL needs
# beside it), Wine, and what Pd's autotools build needs.
DEVUZIZ_WINDOWS_PACKAGES="g++-mingw-w64-x86-64-win32 gcc-mingw-w64-x86-64-win32
  mingw-w64-x86-64-dev wine64 autoconf automake libtool gettext make"
# The Pd whose sources build Windows Pd and libpd (suite, version prefix).
DEVUZIZ_PD_SOURCE="trixie 0.55"
# Debian's Wine loader, which is not on PATH.
DEVUZIZ_WINE=/usr/lib/wine/wine64

# Unpacks the upstream sources of puredata of SUITE into
# .deps/pd-src-SUITE (through the same private apt configuration, with a
# deb-src line) and prints the folder.
devuziz_fetch_pd_source() {
  local suite=$1 want=$2
  local apt=$DEVUZIZ_DEPS/apt-src-$suite dest=$DEVUZIZ_DEPS/pd-src-$suite
  if [ -f "$dest/.unpacked" ] && grep -q "^$want" "$dest/.unpacked"; then
    echo "$dest"
    return 0
  fi
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/src"
  local archive
  archive=$(devuziz_debian_archive)
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $suite main" \
    >"$apt/sources.list"
  local opts=(-o Dir::Etc::SourceList="$apt/sources.list"
    -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists="$apt/lists"
    -o Dir::Cache="$apt/cache" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update -qq >/dev/null
  rm -f "$apt/src/"puredata_*
  # Only the orig tarball is needed: an archive that no longer serves the
  # source package's other files (unstable moves on) is no failure.
  (cd "$apt/src" && apt-get "${opts[@]}" source --download-only -qq puredata \
    >/dev/null 2>&1) || true
  local orig
  orig=$(ls "$apt/src/"puredata_*.orig.tar.* 2>/dev/null | head -n1)
  [ -n "$orig" ] || { echo "no sources of puredata in $suite" >&2; return 1; }
  rm -rf "$dest"
  mkdir -p "$dest"
  tar -xf "$orig" -C "$dest" --strip-components=1
  local version
  version=$(basename "$orig" | sed 's/^puredata_\(.*\)\.orig\.tar.*/\1/')
  case $version in
    "$want"*) echo "$version" >"$dest/.unpacked" ;;
    *) echo "puredata's sources in $suite are $version, not $want" >&2; return 1 ;;
  esac
  echo "$dest"
}

# Builds Pd from the sources of DEVUZIZ_PD_SOURCE (or of the suite and
# version prefix in DEVUZIZ_PD_BUILD_SOURCE) with configure's ARGS into
# .deps/NAME (a copy of the sources each, since autotools builds in the
# tree) unless it is there already, and prints the folder. The log stays in
# NAME/build.log.
devuziz_build_pd_source() {
  local name=$1; shift
  local src dest=$DEVUZIZ_DEPS/$name
  src=$(devuziz_fetch_pd_source ${DEVUZIZ_PD_BUILD_SOURCE:-$DEVUZIZ_PD_SOURCE}) ||
    return 1
  local stamp="$(cat "$src/.unpacked") $*"
  if [ -f "$dest/.built" ] && [ "$(cat "$dest/.built")" = "$stamp" ]; then
    echo "$dest"
    return 0
  fi
  rm -rf "$dest"
  cp -a "$src" "$dest"
  if ! (cd "$dest" && ./autogen.sh && ./configure "$@" &&
    make -j "$(nproc)") >"$dest/build.log" 2>&1; then
    tail -n 30 "$dest/build.log" >&2
    echo "building Pd ($name) failed; see $dest/build.log" >&2
    return 1
  fi
  echo "$stamp" >"$dest/.built"
  echo "$dest"
}

# libpd under .deps/NAME, with configure's ARGS (--enable-libpd-instance
# for the multi-instance one), built without audio or MIDI I/O as apps
# embed it; prints its folder. ThreadSanitizer's runtime runs instances of
# it on threads.
DEVUZIZ_LIBPD_PACKAGES="autoconf automake libtool gettext make libtsan2"
devuziz_build_libpd() {
  local name=$1; shift
  devuziz_build_pd_source "$name" --enable-libpd --disable-portaudio \
    --disable-portmidi "$@"
}

# Windows Pd for x86-64, with the winpthread DLL that pd.dll needs beside
# it, as Pd's Windows installer lays them out: bin/pd.exe, bin/pd.com and
# bin/pd.dll. Prints the folder of those. With NAME and configure's ARGS,
# another build: Windows Pd64 (Pd 0.57's sources, --with-floatsize=64),
# whose console Pd and DLL are pd64.com and pd64.dll.
devuziz_build_windows_pd() {
  local name=${1:-pd-windows} dest
  [ $# -gt 0 ] && shift
  dest=$(devuziz_build_pd_source "$name" --disable-asio \
    --host=x86_64-w64-mingw32 "$@") || return 1
  cp -u "$dest"/src/pd*.com "$dest"/src/pd*.dll "$dest/bin/" 2>/dev/null || true
  cp -u /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$dest/bin/"
  echo "$dest"
}
devuziz_build_windows_pd64() {
  DEVUZIZ_PD_BUILD_SOURCE=$DEVUZIZ_PD_NEXT devuziz_build_windows_pd \
    pd64-windows-0.57 --with-floatsize=64
}

# Today's Pd, from Debian unstable's sources (suite, version prefix), built
# for this machine in single and in double precision (Pd64, whose floats,
# signals and array words are 64-bit). Without audio or MIDI back-ends: the
# tests run it with -nosound. Each prints the folder of its bin/pd.
DEVUZIZ_PD_NEXT="sid 0.57"
devuziz_build_pd_next() {
  local name=$1; shift
  DEVUZIZ_PD_BUILD_SOURCE=$DEVUZIZ_PD_NEXT devuziz_build_pd_source "$name" \
    --disable-jack --disable-portaudio --disable-alsa --disable-portmidi "$@"
}
# Pd64 for arm64, cross-built, run under qemu as the arm64 Pd is.
devuziz_build_pd64_arm64() {
  devuziz_build_pd_next pd64-arm64-0.57 --host=aarch64-linux-gnu \
    --with-floatsize=64
}

# Makes the Wine prefix DIR that the Windows tests start from, once for
# each version of Wine and of the prefix's making (the stamp): Wine's first
# start in a prefix takes several seconds. Wine is then told never to
# update it by itself, since the tests' copies link its files.
#
# Without its root devices (ROOT\WINE\WINEBUS and WINEUSB): at each start
# Wine's driver host, which shares Pd's stderr, loads the USB and HID bus
# drivers for them, and under load it can do so before its other thread
# has made the PnP manager, and crash ("Unhandled page fault on read
# access to 0000000000000008" in IoCreateDevice). Pd needs neither bus.
DEVUZIZ_WINE_PREFIX_STAMP="no root devices"
devuziz_wine_prefix() {
  local dir=$1 wine
  wine="$(dpkg-query -W -f='${Version}' wine64), $DEVUZIZ_WINE_PREFIX_STAMP"
  [ -f "$dir/.wine-version" ] && [ "$(cat "$dir/.wine-version")" = "$wine" ] &&
    return 0
  rm -rf "$dir"
  local env=(WINEPREFIX="$dir" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=d")
  env "${env[@]}" "$DEVUZIZ_WINE" wineboot --init >/dev/null 2>&1
  env "${env[@]}" "$DEVUZIZ_WINE" reg delete \
    'HKLM\System\CurrentControlSet\Enum\ROOT\WINE' /f >/dev/null 2>&1
  WINEPREFIX=$dir "$(dirname "$DEVUZIZ_WINE")/wineserver" -w
  [ -f "$dir/system.reg" ] && [ -f "$dir/user.reg" ] || return 1
  if grep -q 'Enum\\\\ROOT\\\\WINE' "$dir/system.reg"; then
    echo "the Wine prefix $dir kept its root devices" >&2
    return 1
  fi
  echo disable >"$dir/.update-timestamp"
  echo "$wine" >"$dir/.wine-version"
}
