#!/usr/bin/env bash
# Builds devuziz~ for Linux on x86-64 and on arm64 and for Windows on x86-64,
# for Pd and for double-precision Pd (Pd64), and writes a deken package
# (the .dek archive Pd's package manager installs, and its .sha256) into
# dist/. With --test it then installs the package into fresh homes and
# checks that Pd 0.53.1, Pd 0.55.2, Pd 0.57, Pd64 0.57, the arm64 Pd and
# Pd64 (under qemu) and Windows Pd 0.55.2 and Pd64 0.57 (under Wine, in a
# fresh Wine user) create [devuziz~] from there, play a grain and open the
# help patch.
set -euo pipefail
DEVUZIZ_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$DEVUZIZ_ROOT/tools/setup.sh"
test_after=
[ "${1:-}" = --test ] && test_after=1
devuziz_need puredata-core puredata-dev cmake g++ make python3 faketime unzip
devuziz_need_arm64
devuziz_need $DEVUZIZ_WINDOWS_PACKAGES
version=$(head -n1 "$DEVUZIZ_ROOT/VERSION")
build=$DEVUZIZ_ROOT/build
build64=$DEVUZIZ_ROOT/build-pd64
arm64=$DEVUZIZ_ROOT/build-arm64
arm64_64=$DEVUZIZ_ROOT/build-arm64-pd64
windows=$DEVUZIZ_ROOT/build-windows
windows64=$DEVUZIZ_ROOT/build-windows-pd64
dist=$DEVUZIZ_ROOT/dist
pd_windows=$(devuziz_build_windows_pd)/bin
pd64_windows=$(devuziz_build_windows_pd64)/bin
devuziz_build "$build"
devuziz_build "$build64" -DPD_FLOATSIZE=64
devuziz_build "$arm64" -DCMAKE_TOOLCHAIN_FILE="$DEVUZIZ_ROOT/cmake/aarch64-linux-gnu.cmake"
devuziz_build "$arm64_64" -DCMAKE_TOOLCHAIN_FILE="$DEVUZIZ_ROOT/cmake/aarch64-linux-gnu.cmake" \
  -DPD_FLOATSIZE=64
devuziz_build "$windows" -DCMAKE_TOOLCHAIN_FILE="$DEVUZIZ_ROOT/cmake/x86_64-w64-mingw32.cmake" \
  -DPD_IMPORT_LIBRARY="$pd_windows/pd.dll"
devuziz_build "$windows64" -DCMAKE_TOOLCHAIN_FILE="$DEVUZIZ_ROOT/cmake/x86_64-w64-mingw32.cmake" \
  -DPD_FLOATSIZE=64 -DPD_IMPORT_LIBRARY="$pd64_windows/pd64.dll"

# One folder named like the object; Pd 0.53 to 0.57 load .l_amd64 and
# .l_arm64 on Linux, Windows Pd (0.51 on) .m_amd64, and Pd64 only
# .linux-amd64-64.so, .linux-arm64-64.so and .windows-amd64-64.dll, so
# the six binaries lie side by side.
name="devuziz~"
dek="$name[v$version](Linux-amd64-32)(Linux-arm64-32)(Windows-amd64-32)"
dek="$dek(Linux-amd64-64)(Linux-arm64-64)(Windows-amd64-64).dek"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder=$stage/$name
mkdir -p "$folder"
strip --strip-unneeded -o "$folder/$name.l_amd64" "$build/$name.pd_linux"
strip --strip-unneeded -o "$folder/$name.linux-amd64-64.so" \
  "$build64/$name.linux-amd64-64.so"
aarch64-linux-gnu-strip --strip-unneeded -o "$folder/$name.l_arm64" \
  "$arm64/$name.pd_linux"
x86_64-w64-mingw32-strip --strip-unneeded -o "$folder/$name.m_amd64" \
  "$windows/$name.m_amd64"
aarch64-linux-gnu-strip --strip-unneeded -o "$folder/$name.linux-arm64-64.so" \
  "$arm64_64/$name.linux-arm64-64.so"
x86_64-w64-mingw32-strip --strip-unneeded \
  -o "$folder/$name.windows-amd64-64.dll" "$windows64/$name.windows-amd64-64.dll"
cp "$build/$name-help.pd" "$DEVUZIZ_ROOT/patches/VORRELINGUI.pd" \
  "$DEVUZIZ_ROOT"/patches/vorrelin-*.pd "$DEVUZIZ_ROOT/LICENSE" "$folder/"
mkdir -p "$folder/examples"
cp "$DEVUZIZ_ROOT"/examples/*.pd "$folder/examples/"
sed "s/@DEVUZIZ_VERSION@/$version/" "$DEVUZIZ_ROOT/packaging/README.txt" \
  >"$folder/README.txt"
mkdir -p "$dist"
rm -f "$dist/$name["*
# A zip archive, as deken's are; fixed dates make it the same every time.
python3 - "$stage" "$dist/$dek" <<'PY'
import os, sys, zipfile
stage, out = sys.argv[1:]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for folder, dirs, files in os.walk(stage):
        dirs.sort()
        if folder != stage:  # the folder's own entry first, as zip gives it
            info = zipfile.ZipInfo(os.path.relpath(folder, stage) + "/",
                                   (2026, 1, 1, 0, 0, 0))
            info.external_attr = (0o40755 << 16) | 0x10
            z.writestr(info, b"")
            for f in sorted(files):
                path = os.path.join(folder, f)
                info = zipfile.ZipInfo(os.path.relpath(path, stage),
                                       (2026, 1, 1, 0, 0, 0))
                info.external_attr = 0o644 << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as data:
                    z.writestr(info, data.read())
PY
# deken's checksum file holds the digest alone; its objects file names the
# object for the package manager's search.
(cd "$dist" && sha256sum "$dek" | cut -d' ' -f1 >"$dek.sha256")
printf '%s\t%s\n' "$name" "granular synthesizer: a pool of 512 grains over two arrays" \
  >"$dist/$dek.txt"
echo "package: $dist/$dek"

[ -n "$test_after" ] || exit 0
pd_current=$(devuziz_fetch_pd $DEVUZIZ_PD_CURRENT)
pd_arm64=$(devuziz_fetch_pd $DEVUZIZ_PD_ARM64)
pd_next=$(devuziz_build_pd_next pd-0.57)/bin/pd
pd64=$(devuziz_build_pd_next pd64-0.57 --with-floatsize=64)/bin/pd
pd64_arm64=$(devuziz_build_pd64_arm64)/bin/pd
devuziz_wine_prefix "$windows/wine"
status=0
for entry in "pd||x86_64|Linux|32" "$pd_current||x86_64|Linux|32" \
  "$pd_next||x86_64|Linux|32" "$pd64||x86_64|Linux|64" \
  "$pd_arm64|qemu-aarch64-static -L /|aarch64|Linux|32" \
  "$pd64_arm64|qemu-aarch64-static -L /|aarch64|Linux|64" \
  "$pd_windows/pd.com|$DEVUZIZ_WINE|x86_64|Windows|32" \
  "$pd64_windows/pd64.com|$DEVUZIZ_WINE|x86_64|Windows|64"; do
  IFS='|' read -r pd emulator processor system floatsize <<<"$entry"
  echo "installed package, $system Pd$([ "$floatsize" = 64 ] && echo 64) \
$(WINEPREFIX=$windows/wine WINEDEBUG=-all devuziz_pd_version "$pd" $emulator) on $processor:"
  (cd "$DEVUZIZ_ROOT/tests/pd" && DEVUZIZ_DIST=$dist DEVUZIZ_PD=$pd \
    DEVUZIZ_EMULATOR=$emulator DEVUZIZ_PROCESSOR=$processor \
    DEVUZIZ_SYSTEM=$system DEVUZIZ_FLOATSIZE=$floatsize \
    DEVUZIZ_WINEPREFIX=$windows/wine DEVUZIZ_BUILD_DIR=$build \
    python3 -m unittest -q package_install) || status=1
done
exit "$status"
