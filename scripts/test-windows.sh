#!/usr/bin/env bash
# Cross-builds the Qt-free libraries (engine, settings, takes, midi, control) and their tests for 64-bit
# Windows with mingw-w64 and runs the tests under wine, headless. The MIDI backends are built
# when the MinGW sysroot has an rtmidi.pc or VELKOR_RTMIDI_SOURCE names a folder with
# RtMidi.cpp (its WinMM branch); otherwise the midi library is built without backends.
#
#   bash scripts/test-windows.sh [build-dir]     (default: build-windows)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
dir=${1:-build-windows}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
toolchain=$top/cmake/mingw-w64.cmake

# The cross compiler, wine, and the googletest sources (Debian's googletest package).
bash scripts/install-deps.sh scripts/debian-packages-windows.txt

# Wine without a display, without questions and without its noise; its own prefix in the
# build folder, made once (no Mono or Gecko: the tests are console programs).
export WINEDEBUG=-all
export WINEPREFIX=$dir/wine
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== making the wine prefix"
    start=$SECONDS
    wineboot -i >/dev/null 2>&1
    wineserver -w
    echo "wine prefix made in $((SECONDS - start)) s"
fi
# One wine server for the whole run: left to itself it exits a moment after its last client,
# and a test started just then fails to connect ("recvmsg: Connection reset by peer"). Its
# helper processes start here, so that none of them holds a test's output open.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot </dev/null >/dev/null 2>&1

# googletest for MinGW, built once into the build folder and kept between runs.
gtest_prefix=$dir/googletest
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
    echo "== googletest for mingw-w64"
    start=$SECONDS
    cmake -S /usr/src/googletest -B "$dir/googletest-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
    cmake --build "$dir/googletest-build" -j "$jobs" >/dev/null
    cmake --install "$dir/googletest-build" >/dev/null
    echo "googletest built in $((SECONDS - start)) s"
fi

echo "== cross-build for Windows (engine, settings, takes, midi, control)"
start=$SECONDS
rtmidi_source=()
if [ -n "${VELKOR_RTMIDI_SOURCE:-}" ]; then
    rtmidi_source=(-DVELKOR_RTMIDI_SOURCE_DIR="$VELKOR_RTMIDI_SOURCE")
fi
cmake -S . -B "$dir/velkor" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DVELKOR_BUILD_UI=OFF -DVELKOR_BUILD_BENCH=OFF \
    -DVELKOR_WITH_FLUIDSYNTH=OFF -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" \
    "${rtmidi_source[@]}" >/dev/null
cmake --build "$dir/velkor" -j "$jobs"
echo "built in $((SECONDS - start)) s"

echo "== tests under wine"
CTEST_OUTPUT_ON_FAILURE=1 bash "$top/scripts/ctest-retry.sh" "$dir/velkor" -j "$jobs" --timeout 300
