#!/usr/bin/env bash
# Builds devuziz~ and vorrelin and runs every test in the real headless Pd:
# the system's Pd (Debian 12's 0.53.1), Debian 13's Pd 0.55.2, Pd 0.57 and
# its double-precision build Pd64 (both from Debian unstable's sources; the
# external built for Pd64 runs there), and an arm64 build in the arm64 Pd
# under qemu, and one for Pd64 in a cross-built arm64 Pd64; then the
# packages' install test, and the
# same tests with a sanitized build of the external while the fuzzer runs
# for a minute (DEVUZIZ_FUZZ_SECONDS) beside them. Windows Pd 0.55.2, built
# from Debian 13's sources with mingw-w64, runs the Windows build under
# Wine, and Windows Pd64, from Pd 0.57's, the Windows build for Pd64;
# libpd, built from Debian 13's sources, runs the libpd tests in a host
# of its own, single-instance (beside the real Pds) and multi-instance
# (in turns, and on threads under ThreadSanitizer).
set -euo pipefail
DEVUZIZ_ROOT=$(cd "$(dirname "$0")" && pwd)
. "$DEVUZIZ_ROOT/tools/setup.sh"
# How long each part took, on how many cores (docs/platforms.md).
part_start=$SECONDS
took() {
  echo "($1: $((SECONDS - part_start)) s on $(nproc) cores)"
  part_start=$SECONDS
}
# How often Wine failed to start a program in the tests of build DIR (each
# such run was started once more; tests/pd/pdharness.py), from here on.
wine_restarts() {
  local file=$1/wine-restarts.txt
  if [ "${2:-}" = reset ]; then rm -f "$file"; return; fi
  echo "(Wine failed to start a program or lost a take it wrote $(cat "$file" 2>/dev/null | wc -l) times; each run was started once more)"
}
devuziz_need $DEVUZIZ_PACKAGES
devuziz_need_arm64
devuziz_need $DEVUZIZ_WINDOWS_PACKAGES $DEVUZIZ_LIBPD_PACKAGES
pd_current=$(devuziz_fetch_pd $DEVUZIZ_PD_CURRENT)
pd_arm64=$(devuziz_fetch_pd $DEVUZIZ_PD_ARM64)
# the Pds built from source, at once (their sources fetched first: the
# builds from one source share its folder)
devuziz_fetch_pd_source $DEVUZIZ_PD_SOURCE >/dev/null
devuziz_fetch_pd_source $DEVUZIZ_PD_NEXT >/dev/null
devuziz_build_windows_pd >/dev/null &
devuziz_build_libpd libpd >/dev/null &
devuziz_build_libpd libpd-instance --enable-libpd-instance >/dev/null &
devuziz_build_pd_next pd-0.57 >/dev/null &
devuziz_build_pd_next pd64-0.57 --with-floatsize=64 >/dev/null &
devuziz_build_pd64_arm64 >/dev/null &
devuziz_build_windows_pd64 >/dev/null &
for job in $(jobs -p); do wait "$job"; done
pd_windows=$(devuziz_build_windows_pd)/bin
libpd=$(devuziz_build_libpd libpd)
libpd_instance=$(devuziz_build_libpd libpd-instance --enable-libpd-instance)
pd_next=$(devuziz_build_pd_next pd-0.57)/bin/pd
pd64=$(devuziz_build_pd_next pd64-0.57 --with-floatsize=64)/bin/pd
pd64_arm64=$(devuziz_build_pd64_arm64)/bin/pd
pd64_windows=$(devuziz_build_windows_pd64)/bin
build=$DEVUZIZ_ROOT/build
build64=$DEVUZIZ_ROOT/build-pd64
arm64=$DEVUZIZ_ROOT/build-arm64
arm64_64=$DEVUZIZ_ROOT/build-arm64-pd64
windows=$DEVUZIZ_ROOT/build-windows
windows64=$DEVUZIZ_ROOT/build-windows-pd64
multi=$DEVUZIZ_ROOT/build-libpd-instance
threads=$DEVUZIZ_ROOT/build-libpd-threads
sanitized=$DEVUZIZ_ROOT/build-sanitized
fuzz=$DEVUZIZ_ROOT/build-fuzz
devuziz_build "$build" -DDEVUZIZ_LIBPD="$libpd"
devuziz_build "$build64" -DPD_FLOATSIZE=64 -DDEVUZIZ_TEST_PD="$pd64"
devuziz_build "$arm64" -DCMAKE_TOOLCHAIN_FILE="$DEVUZIZ_ROOT/cmake/aarch64-linux-gnu.cmake" \
  -DDEVUZIZ_TEST_PD="$pd_arm64"
devuziz_build "$arm64_64" -DCMAKE_TOOLCHAIN_FILE="$DEVUZIZ_ROOT/cmake/aarch64-linux-gnu.cmake" \
  -DPD_FLOATSIZE=64 -DDEVUZIZ_TEST_PD="$pd64_arm64"
devuziz_build "$windows" -DCMAKE_TOOLCHAIN_FILE="$DEVUZIZ_ROOT/cmake/x86_64-w64-mingw32.cmake" \
  -DPD_IMPORT_LIBRARY="$pd_windows/pd.dll" -DDEVUZIZ_TEST_PD="$pd_windows/pd.com"
# (Windows Pd64 runs from the same Wine prefix)
devuziz_build "$windows64" -DCMAKE_TOOLCHAIN_FILE="$DEVUZIZ_ROOT/cmake/x86_64-w64-mingw32.cmake" \
  -DPD_FLOATSIZE=64 -DPD_IMPORT_LIBRARY="$pd64_windows/pd64.dll" \
  -DDEVUZIZ_TEST_PD="$pd64_windows/pd64.com" -DDEVUZIZ_WINEPREFIX="$windows/wine"
devuziz_wine_prefix "$windows/wine"
for dir in "$multi" "$threads"; do
  devuziz_build "$dir" -DDEVUZIZ_PDINSTANCE=ON -DDEVUZIZ_LIBPD="$libpd_instance" \
    -DPD_INCLUDE_DIR="$libpd_instance/src" -DDEVUZIZ_REFERENCE_BUILD_DIR="$build" \
    $([ "$dir" = "$threads" ] && echo -DDEVUZIZ_SANITIZE_THREADS=ON)
done
devuziz_build "$sanitized" -DDEVUZIZ_SANITIZE=ON
cmake -S "$DEVUZIZ_ROOT/tests/fuzz" -B "$fuzz" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$fuzz" -j "$(nproc)" 2>&1 | grep -v '^\[' || true
took "setup and builds"

echo "Pd $(devuziz_pd_version pd):"
(cd "$build" && ctest --output-on-failure -j "$(nproc)")
took "Pd 0.53.1"
echo "Pd $(devuziz_pd_version "$pd_current"):"
(cd "$build" && DEVUZIZ_PD=$pd_current ctest --output-on-failure -j "$(nproc)" \
  -E test_renderer_paths)
took "Pd 0.55.2"
echo "Pd $(devuziz_pd_version "$pd_next"):"
(cd "$build" && DEVUZIZ_PD=$pd_next ctest --output-on-failure -j "$(nproc)" \
  -E test_renderer_paths)
took "Pd 0.57"
echo "Pd64 $(devuziz_pd_version "$pd64") (double precision), the external built for it:"
(cd "$build64" && ctest --output-on-failure -j "$(nproc)")
took "Pd64"
echo "arm64 Pd $(devuziz_pd_version "$pd_arm64" qemu-aarch64-static -L /), under qemu:"
(cd "$arm64" && ctest --output-on-failure -j "$(nproc)")
took "arm64"
echo "arm64 Pd64 $(devuziz_pd_version "$pd64_arm64" qemu-aarch64-static -L /), under qemu:"
(cd "$arm64_64" && ctest --output-on-failure -j "$(nproc)")
took "arm64 Pd64"
echo "Windows Pd $(devuziz_pd_version "$pd_windows/pd.com" env WINEPREFIX="$windows/wine" \
  WINEDEBUG=-all "$DEVUZIZ_WINE"), under Wine:"
wine_restarts "$windows" reset
(cd "$windows" && ctest --output-on-failure -j "$(nproc)")
wine_restarts "$windows"
took "Windows"
echo "Windows Pd64 $(devuziz_pd_version "$pd64_windows/pd64.com" env \
  WINEPREFIX="$windows/wine" WINEDEBUG=-all "$DEVUZIZ_WINE"), under Wine:"
wine_restarts "$windows64" reset
(cd "$windows64" && ctest --output-on-failure -j "$(nproc)")
wine_restarts "$windows64"
took "Windows Pd64"
echo "multi-instance libpd, then on threads under ThreadSanitizer:"
(cd "$multi" && ctest --output-on-failure -R test_libpd)
(cd "$threads" && ctest --output-on-failure -R test_libpd)
took "multi-instance libpd"
echo "packages:"
wine_restarts "$build" reset
"$DEVUZIZ_ROOT/package.sh" --test
wine_restarts "$build"
took "packages"
(cd "$fuzz" && ctest -V) >"$fuzz/fuzz.log" 2>&1 &
fuzzing=$!
echo "sanitized build (ASan, UBSan, leaks):"
status=0
(cd "$sanitized" && ctest --output-on-failure -j "$(nproc)") || status=$?
took "sanitized"
echo "fuzzer:"
if wait "$fuzzing"; then
  grep -oE 'devuziz fuzz:.*|Done [0-9]+ runs.*|[0-9]+% tests passed.*' "$fuzz/fuzz.log"
else
  cat "$fuzz/fuzz.log"
  status=1
fi
took "fuzzer, after the sanitized run"
exit "$status"
