#!/usr/bin/env bash
# Builds and runs every test: a normal build, AddressSanitizer with UndefinedBehaviorSanitizer,
# ThreadSanitizer for the threading tests, and the fuzzers of the file readers and of the MIDI
# input for a bounded time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

# JACK's metadata database, which every JACK program of the user opens: made anew for the
# run before the tests' programs open it side by side, with room for the handles that
# killed clients never give back, and removed at the end (tests/support/JackTestServer.cpp,
# PrepareJackMetadata). The test servers never delete it (KeepJackMetadata.cpp). Left
# alone while a jackd of the user's own runs.
jack_metadata=/dev/shm/jack_db-$(id -u)
jackd_running() {
    local comm
    for comm in /proc/[0-9]*/comm; do
        [ "$(cat "$comm" 2>/dev/null)" = jackd ] && return 0
    done
    return 1
}
if ! jackd_running; then
    rm -rf "$jack_metadata"
    mkdir -m 750 "$jack_metadata"
    echo "mutex_set_max 100000" > "$jack_metadata/DB_CONFIG"
    # A client that finds no server makes the database; none is started.
    JACK_NO_START_SERVER=1 timeout 10 jack_lsp -s velkor-no-server >/dev/null 2>&1 || true
    trap 'jackd_running || rm -rf "$jack_metadata"' EXIT
fi

build() { # dir, cmake options...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
}

echo "== build and test"
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKOR_BUILD_BENCH=ON -DVELKOR_WERROR=ON
bash scripts/ctest-retry.sh build -j "$jobs" --timeout 600

echo "== the Debian package"
bash scripts/test-package.sh build

echo "== formatting and static checks"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
# Every source: the program, its tests and measuring tools with build's compile commands,
# the fuzzers with build-fuzz's (configured, not built, here); one file per process, the
# largest first, so that no long file starts last.
FUZZ_CONFIGURE_ONLY=1 bash fuzz/run.sh
{
    git ls-files '*.cpp' ':!:fuzz/*' | xargs ls -S | sed 's/^/build /'
    git ls-files 'fuzz/*.cpp' | sed 's/^/build-fuzz /'
} | xargs -P "$jobs" -L 1 sh -c 'clang-tidy -p "$0" --quiet "$1"' 2>/dev/null | tee build/clang-tidy.log
if grep -qE '(warning|error):' build/clang-tidy.log; then
    echo "clang-tidy found problems (above)"
    exit 1
fi

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
# Label no-sanitizer: the JACK server restart stress test, minutes long on its own (see
# tests/control/CMakeLists.txt), runs in the normal build only.
build build-asan -DCMAKE_BUILD_TYPE=Debug -DVELKOR_SANITIZER=address,undefined -DVELKOR_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$top/scripts/lsan.supp \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    bash scripts/ctest-retry.sh build-asan -j "$jobs" --timeout 900 -LE no-sanitizer

echo "== ThreadSanitizer (threading tests)"
build build-tsan -DCMAKE_BUILD_TYPE=Debug -DVELKOR_SANITIZER=thread -DVELKOR_BUILD_BENCH=OFF -DVELKOR_BUILD_UI=OFF -DVELKOR_WERROR=ON
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$top/scripts/tsan.supp \
    bash scripts/ctest-retry.sh build-tsan -j "$jobs" --timeout 900 -L threading

if [ -f fuzz/run.sh ]; then
    echo "== fuzzing the file readers and the MIDI input"
    bash fuzz/run.sh
fi
echo "== Windows: cross-build of the Qt-free libraries, tests under wine"
bash scripts/test-windows.sh build-windows

echo "== all tests passed"
