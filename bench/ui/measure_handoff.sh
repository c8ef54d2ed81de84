#!/usr/bin/env bash
# A second start that hands its file to the copy already running: from the start of the
# second process to its exit (the running copy has taken the file), COUNT times (20 by default).
#
#     bash bench/ui/measure_handoff.sh [BUILD_DIR] [COUNT]
#
# The first copy runs on the offscreen platform with a runtime folder and settings folder of
# its own, so nothing of the user's is touched; it is ended with SIGTERM afterwards.
# PROGRAM=path measures another build.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
count=${2:-20}
program=${PROGRAM:-$build/ui/velkor}
[ -x "$program" ] || { echo "build $program first" >&2; exit 1; }

work=$(mktemp -d)
first=
cleanup() {
    [ -n "$first" ] && kill -TERM "$first" 2>/dev/null && wait "$first" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/config" "$work/run"
chmod 700 "$work/run"
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
export JACK_DEFAULT_SERVER="velkor-handoff-$$" # no such server: no devices, a copy of its own
printf 'VELKOR INSTRUMENT V1.1\r\nPiano\r\n1 0 127 0 1 2 0 0\r\n0 0 127 0 1 2 0 0\r\n0 0 127 0 1 2 0 0\r\n0 0 127 0 1 2 0 0\r\n' \
    > "$work/piano.vki"

"$program" >/dev/null 2>&1 &
first=$!
for _ in $(seq 100); do # until the first copy listens
    [ -S "$work/run/velkor-$(id -u)-$JACK_DEFAULT_SERVER.socket" ] && break
    sleep 0.1
done

times=()
for _ in $(seq "$count"); do
    start=$(date +%s%N)
    "$program" "$work/piano.vki" >/dev/null 2>&1 || { echo "the hand-off failed" >&2; exit 1; }
    times+=($(( ($(date +%s%N) - start) / 1000 )))
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
    printf "hand-off, start to exit: median %.1f ms, min %.1f ms, max %.1f ms (%d starts)\n",
        t[int((NR + 1) / 2)] / 1000, t[1] / 1000, t[NR] / 1000, NR }'
