#!/usr/bin/env bash
# Time from process start to the main window being mapped and painted, and memory a few
# seconds after start, over several runs on a virtual X display, in each of these cases:
#     none   no MIDI device: the PC keyboard and no output, so the deferred start shows its
#            "Configuration" box as a start without a sound module does
#     synth  the built-in synthesizer as MIDI OUT
#     jack   a JACK output (jack_midi_dump's port) on a private jackd, dummy backend
# qsynth, where installed, runs beside it in the same session (alternating runs), without
# JACK in the first two cases and on the same private jackd in the third.
#
#     bash bench/ui/measure_startup.sh [BUILD_DIR] [RUNS] [FILE...]
#
# Figures (ui_map_timer, medians over the runs):
#     map_ms / paint_ms  fork to the first top-level window mapped / showing painted pixels
#     private  Private_Clean + Private_Dirty (smaps_rollup): memory no other process shares;
#              its dirty part (written pages) is the program's own on any machine, its clean
#              part (file pages) counts library pages no other process maps at the moment,
#              which on this otherwise empty display are most of Qt's
#     pss      proportional set size; rss the resident set, shared libraries whole
#     shm      the resident part of /dev/shm mappings (JACK's shared memory), apart: it is
#              in rss and pss, not in private
#     peak     VmHWM; threads a few seconds after start
#
# FILEs are named on the program's command line. These names are made in the program's
# folder first, as files a user's mistake or a damaged disk brings:
#     big.vka   a 1 GB sparse file that starts as a good all-in-one file
#     zero.vkk  a symbolic link to /dev/zero
#     pipe.vki  a FIFO
# Their error box comes before the window, so with FILEs the time is to that first box.
# CASES="none" (or any of the three) measures fewer cases; PROGRAM=path another build;
# QSYNTH=no leaves qsynth out.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
runs=${2:-10}
shift $(($# < 2 ? $# : 2))
timer=$build/bench/ui/ui_map_timer
program=${PROGRAM:-$build/ui/velkor}
cases=${CASES:-none synth jack}
[ -x "$timer" ] && [ -x "$program" ] || { echo "build $timer and $program first" >&2; exit 1; }
qsynth=
[ "${QSYNTH:-yes}" != no ] && qsynth=$(command -v qsynth || true)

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
printf 'VELKOR ALLINONE V1.0\r\n' > "$work/big.vka"
truncate -s 1G "$work/big.vka"
ln -s /dev/zero "$work/zero.vkk"
mkfifo "$work/pipe.vki"
files=()
for f in "$@"; do files+=("$work/$f"); done

summary='
import statistics, sys
label = sys.argv[1]
rows = [dict(f.split("=", 1) for f in line.split() if "=" in f) for line in sys.stdin if line.startswith("map_ms")]
if not rows:
    print("%-8s no runs" % label); sys.exit()
med = lambda key, scale=1.0: statistics.median(float(r.get(key, -1)) * scale for r in rows)
print("%-8s runs %2d: map_ms %.1f, paint_ms %.1f (min %.1f, max %.1f); private %.1f MB (dirty %.1f, clean %.1f),"
      " pss %.1f MB, rss %.1f MB, shm %.1f MB (pss %.1f); peak %.1f MB; threads %d"
      % (label, len(rows), med("map_ms"), med("paint_ms"), min(float(r["paint_ms"]) for r in rows),
         max(float(r["paint_ms"]) for r in rows), med("private_kb", 1 / 1024), med("private_dirty_kb", 1 / 1024),
         med("private_clean_kb", 1 / 1024), med("pss_kb", 1 / 1024),
         med("rss_kb", 1 / 1024), med("shm_rss_kb", 1 / 1024), med("shm_pss_kb", 1 / 1024),
         med("peak_kb", 1 / 1024), med("threads")))
'

for case in $cases; do
    output='*UNDEFINED*'
    unset JACK_DEFAULT_SERVER
    export JACK_NO_START_SERVER=1
    case $case in
    synth) output='Built-in synthesizer' ;;
    jack)
        command -v jackd >/dev/null && command -v jack_midi_dump >/dev/null \
            || { echo "jack: jackd and jack_midi_dump are needed" >&2; continue; }
        export JACK_DEFAULT_SERVER=velkor-start-$$
        jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
        jackd_pid=$!
        jack_wait -w -t 10 >/dev/null 2>&1
        jack_midi_dump >/dev/null 2>&1 &
        dump_pid=$!
        for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^midi_dump:input' && break; sleep 0.1; done
        output='JACK: midi_dump:input'
        ;;
    esac
    printf 'VELKOR V1.23\r\nOnly PC keyboard\r\n%s\r\n0\r\n0\r\n0\r\n0\r\n1\r\n' "$output" > "$work/velkor.ini"
    rm -rf "$work/qsynth-config"
    cat > "$work/run-all.sh" <<SCRIPT
"$timer" --settle 0.5 "$work/velkor" --new-instance >/dev/null 2>&1 || true # warm the file cache
[ -n "$qsynth" ] && XDG_CONFIG_HOME="$work/qsynth-config" "$timer" --settle 0.5 "$qsynth" >/dev/null 2>&1 || true
for i in \$(seq $runs); do
    "$timer" --settle 3 "$work/velkor" --new-instance ${files[*]:-} 2>/dev/null | sed 's/^/velkor /' || true
    [ -n "$qsynth" ] && XDG_CONFIG_HOME="$work/qsynth-config" "$timer" --settle 3 "$qsynth" 2>/dev/null | sed 's/^/qsynth /' || true
done
exit 0
SCRIPT
    results=$(xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/run-all.sh") || { echo "xvfb-run failed ($?)" >&2; continue; }
    [ -n "${VERBOSE:-}" ] && echo "$results"
    echo "case $case (MIDI OUT: $output)"
    echo "$results" | sed -n 's/^velkor //p' | python3 -c "$summary" velkor
    [ -n "$qsynth" ] && echo "$results" | sed -n 's/^qsynth //p' | python3 -c "$summary" qsynth
    if [ "$case" = jack ]; then
        kill "$dump_pid"; dump_pid=
        kill "$jackd_pid"; wait "$jackd_pid" 2>/dev/null || true; jackd_pid=
    fi
done
