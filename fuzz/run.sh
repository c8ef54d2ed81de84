#!/usr/bin/env bash
# Builds the file-reader fuzzers and the MIDI input's with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each for a bounded time, all at
# once. Fails on any crash, sanitizer report, uncaught exception, leak or hang.
#   FUZZ_SECONDS  time per fuzzer (default 60)
#   FUZZ_TIMEOUT  seconds after which one input counts as a hang (default 10)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
seconds=${FUZZ_SECONDS:-60}
timeout=${FUZZ_TIMEOUT:-10}
build=build-fuzz
readers=(config instrument keyboard allinone setlist midi)

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELKOR_BUILD_FUZZERS=ON -DVELKOR_SANITIZER=address,undefined \
    -DVELKOR_BUILD_UI=OFF -DVELKOR_BUILD_TESTS=OFF -DVELKOR_BUILD_BENCH=OFF -DVELKOR_WITH_FLUIDSYNTH=OFF >/dev/null
[ "${FUZZ_CONFIGURE_ONLY:-0}" = 1 ] && exit 0 # the compile commands are all clang-tidy needs
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${readers[@]/#/fuzz_}"

mkdir -p "$build/artifacts"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
declare -A pids
for r in "${readers[@]}"; do
    work=fuzz/corpus-work/$r
    mkdir -p "$work"
    # New inputs go to the work folder (not kept in git); the seeds are read from corpus/.
    "$build/fuzz/fuzz_$r" "$work" "fuzz/corpus/$r" \
        -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$r-" >"$build/fuzz_$r.log" 2>&1 &
    pids[$r]=$!
done

failed=0
for r in "${readers[@]}"; do
    status=0
    wait "${pids[$r]}" || status=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz_$r.log" | grep -o '[0-9]*$' || true)
    if [ "$status" -eq 0 ]; then
        echo "fuzz_$r: ${runs:-?} runs in ${seconds} s, no findings"
    else
        echo "fuzz_$r: FAILED (exit $status) after ${runs:-?} runs; log $build/fuzz_$r.log, input in $build/artifacts/"
        tail -n 40 "$build/fuzz_$r.log"
        failed=1
    fi
done
exit $failed
