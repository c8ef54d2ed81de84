#!/usr/bin/env bash
# CPU of the whole program sitting idle and how often its threads woke, over SECONDS (30 by
# default), on a virtual X display, in two cases:
#     none  no MIDI device (the PC keyboard and no output; the "Configuration" box stays
#           open, as after a start without a sound module)
#     jack  a JACK output on a private jackd (dummy backend, 48000 Hz, period 256: JACK's
#           own floor is 187.5 wake-ups a second of the client's process thread), nothing
#           played
#     gone  the same jackd, the configuration naming a JACK output that is not there (the
#           device is waited for: what watching for it costs)
#
#     bash bench/ui/measure_idle.sh [BUILD_DIR] [SECONDS]
#
# What it measures, from 5 s after the start:
#   CPU       utime + stime of the process as a whole (/proc/PID/stat: threads that ended
#             are included), in % of one core; beside it the sum of the run time of every
#             thread seen (/proc/PID/task/*/schedstat, ns).
#   wake-ups  voluntary + involuntary context switches of every thread that lived during
#             the window (/proc/PID/task/*/status, read every 0.2 s so that a thread that
#             ends loses at most its last 0.2 s), per second; also per thread.
# CASES="none jack gone" (the default "none jack") chooses the cases; PROGRAM=path another build.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
seconds=${2:-30}
program=${PROGRAM:-$build/ui/velkor}
cases=${CASES:-none jack}
[ -x "$program" ] || { echo "build $program first" >&2; exit 1; }

work=$(mktemp -d)
jackd_pid=
dump_pid=
cleanup() {
    [ -n "$dump_pid" ] && kill "$dump_pid" 2>/dev/null || true
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cp "$program" "$work/velkor"
cp "$top/bench/ui/sample_threads.py" "$work/"

for case in $cases; do
    output='*UNDEFINED*'
    if [ "$case" = jack ] || [ "$case" = gone ]; then
        command -v jackd >/dev/null && command -v jack_midi_dump >/dev/null \
            || { echo "jack: jackd and jack_midi_dump are needed" >&2; continue; }
        export JACK_DEFAULT_SERVER=velkor-idle-$$
        jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
        jackd_pid=$!
        jack_wait -w -t 10 >/dev/null 2>&1
        jack_midi_dump >/dev/null 2>&1 &
        dump_pid=$!
        for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^midi_dump:input' && break; sleep 0.1; done
        output='JACK: midi_dump:input'
        [ "$case" = gone ] && output='JACK: nobody:input'
    fi
    printf 'VELKOR V1.23\r\nOnly PC keyboard\r\n%s\r\n0\r\n0\r\n0\r\n0\r\n1\r\n' "$output" > "$work/velkor.ini"
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        python3 "$work/sample_threads.py" "$case" "$seconds" "$work/velkor" --new-instance
    if [ -n "$jackd_pid" ]; then
        kill "$dump_pid"; dump_pid=
        kill "$jackd_pid"; wait "$jackd_pid" 2>/dev/null || true; jackd_pid=
        unset JACK_DEFAULT_SERVER
    fi
done
