#!/usr/bin/env bash
# CPU of the whole program sitting idle, with no MIDI device, over SECONDS (30 by default),
# and how often each of its threads woke meanwhile, on a virtual X display.
#
#     bash bench/ui/measure_idle.sh [BUILD_DIR] [SECONDS]
#
# The program runs in a folder of its own beside a velkor.ini that chooses the PC keyboard
# and no output (its "Configuration" box stays open, as after a first start without a
# sound module). Measuring starts 5 s after the start. PROGRAM=path measures another build.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
seconds=${2:-30}
program=${PROGRAM:-$build/ui/velkor}
[ -x "$program" ] || { echo "build $program first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/velkor"
printf 'VELKOR V1.23\r\nOnly PC keyboard\r\n*UNDEFINED*\r\n0\r\n0\r\n0\r\n0\r\n1\r\n' > "$work/velkor.ini"

cat > "$work/measure.sh" <<SCRIPT
set -eu
"$work/velkor" --new-instance >/dev/null 2>&1 &
pid=\$!
sleep 5
snapshot() {
    for t in /proc/\$pid/task/*; do
        printf '%s %s %s %s\n' "\$(basename \$t)" "\$(tr ' ' _ < \$t/comm)" \
            "\$(awk '/^voluntary_ctxt_switches/ {print \$2}' \$t/status)" "\$(cut -d' ' -f1 \$t/schedstat)"
    done
}
cpu() { awk '{print \$14 + \$15}' /proc/\$pid/stat; } # clock ticks, threads that ended included
c0=\$(cpu); snapshot > "$work/before"
sleep $seconds
c1=\$(cpu); snapshot > "$work/after"
kill \$pid; wait \$pid 2>/dev/null || true
echo "ticks \$c0 \$c1 \$(getconf CLK_TCK)"
SCRIPT
result=$(xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/measure.sh")
python3 - "$result" "$seconds" "$work/before" "$work/after" <<'PY'
import sys
_, c0, c1, hz = sys.argv[1].split()
seconds = float(sys.argv[2])
def load(path):
    rows = {}
    for line in open(path):
        tid, name, n, ns = line.split()
        rows[tid] = (name, int(n), int(ns))
    return rows
before, after = load(sys.argv[3]), load(sys.argv[4])
ns = sum(a[2] - before.get(t, (0, 0, 0))[2] for t, a in after.items())
print("idle %.0f s, no device: CPU %.3f %% of one core (process, 1/%s s ticks); %.4f %% (threads alive at the end, ns)"
      % (seconds, (int(c1) - int(c0)) / int(hz) / seconds * 100, hz, ns / 1e9 / seconds * 100))
for tid, (name, n, _) in sorted(after.items(), key=lambda r: -(r[1][1] - before.get(r[0], (0, r[1][1]))[1])):
    if tid in before:
        print("  thread %-16s %7.2f wakes/s" % (name, (n - before[tid][1]) / seconds))
PY
