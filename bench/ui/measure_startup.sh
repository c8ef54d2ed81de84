#!/usr/bin/env bash
# Time from process start to the main window being mapped and painted, and private memory (RssAnon +
# RssFile) a few seconds after start, over several runs on a virtual X display.
#
#     bash bench/ui/measure_startup.sh [BUILD_DIR] [RUNS] [FILE...]
#
# The program runs in a folder of its own, a copy beside a velkor.ini that chooses the PC
# keyboard and no output, so the deferred start shows its "Configuration" box as a start
# without a sound module does; the window is mapped before it.
#
# FILEs are named on the program's command line. These names are made in the program's
# folder first, as files a user's mistake or a damaged disk brings:
#     big.vka   a 1 GB sparse file that starts as a good all-in-one file
#     zero.vkk  a symbolic link to /dev/zero
#     pipe.vki  a FIFO
# Their error box comes before the window, so with FILEs the time is to that first box,
# which follows the reading of the first FILE. PROGRAM=path measures another build of the
# program. OUTPUT=name chooses that MIDI OUT device instead of none, e.g.
# OUTPUT="Built-in synthesizer"; with it the figures also show the peak memory and the
# number of threads a few seconds after start.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
runs=${2:-10}
shift $(($# < 2 ? $# : 2))
timer=$build/bench/ui/ui_map_timer
program=${PROGRAM:-$build/ui/velkor}
[ -x "$timer" ] && [ -x "$program" ] || { echo "build $timer and $program first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/velkor"
printf 'VELKOR V1.23\r\nOnly PC keyboard\r\n%s\r\n0\r\n0\r\n0\r\n0\r\n1\r\n' "${OUTPUT:-*UNDEFINED*}" > "$work/velkor.ini"
printf 'VELKOR ALLINONE V1.0\r\n' > "$work/big.vka"
truncate -s 1G "$work/big.vka"
ln -s /dev/zero "$work/zero.vkk"
mkfifo "$work/pipe.vki"
files=()
for f in "$@"; do files+=("$work/$f"); done

cat > "$work/run-all.sh" <<SCRIPT
"$timer" --settle 0.5 "$work/velkor" --new-instance >/dev/null 2>&1 || true # warm the file cache
for i in \$(seq $runs); do
    "$timer" --settle 3 "$work/velkor" --new-instance ${files[*]:-} 2>/dev/null || true
done
SCRIPT
results=$(xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/run-all.sh")
echo "$results"
echo "$results" | python3 -c '
import statistics, sys
rows = [dict(f.split("=", 1) for f in line.split() if "=" in f) for line in sys.stdin if line.startswith("map_ms")]
ms = [float(r["map_ms"]) for r in rows]
paint = [float(r.get("paint_ms", -1)) for r in rows]
mb = [int(r["rss_kb"]) / 1024 for r in rows]
peak = [int(r.get("peak_kb", 0)) / 1024 for r in rows]
threads = [int(r.get("threads", 0)) for r in rows]
print("runs %d: map_ms median %.1f (min %.1f, max %.1f); private memory median %.1f MB (min %.1f, max %.1f)"
      % (len(rows), statistics.median(ms), min(ms), max(ms), statistics.median(mb), min(mb), max(mb)))
print("paint_ms median %.1f (min %.1f, max %.1f)" % (statistics.median(paint), min(paint), max(paint)))
print("peak memory median %.1f MB (max %.1f); threads median %d (max %d)"
      % (statistics.median(peak), max(peak), statistics.median(threads), max(threads)))
'
