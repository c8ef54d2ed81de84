#!/bin/bash
# Counts the start-up messages that reach a JACK port under PipeWire's JACK, over a number
# of starts at quanta of 64 and 1024 frames, with and without waiting for live
# connections. PipeWire and WirePlumber run in a session bus and a runtime folder of
# their own, without a sound card (PipeWire's dummy driver runs the graph).
#
#     bash bench/midi/pipewire_startup.sh [build folder=build] [starts=20]
set -euo pipefail
build=${1:-build}
starts=${2:-20}
tool=$(realpath "$build/bench/midi/pipewire_startup")
for program in pipewire wireplumber pw-jack pw-metadata dbus-run-session; do
    command -v "$program" >/dev/null || { echo "$program is missing (Debian: pipewire wireplumber pipewire-jack)"; exit 1; }
done
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT

XDG_RUNTIME_DIR=$runtime dbus-run-session -- bash -c '
    set -u
    pipewire >"$XDG_RUNTIME_DIR/pipewire.log" 2>&1 & pw=$!
    for i in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.1; done
    wireplumber >"$XDG_RUNTIME_DIR/wireplumber.log" 2>&1 & wp=$!
    sleep 1
    status=0
    for quantum in 64 1024; do
        pw-metadata -n settings 0 clock.force-quantum "$quantum" >/dev/null
        echo "== quantum $quantum"
        pw-jack "$0" "$1" || status=$?
        pw-jack "$0" "$1" --no-wait || true
    done
    kill "$wp" "$pw"
    exit $status
' "$tool" "$starts"
