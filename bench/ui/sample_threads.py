"""Starts a program, waits 5 s, then samples every thread's context switches and run time
for a while and prints the program's idle CPU and wake-ups (see measure_idle.sh)."""
import os
import signal
import subprocess
import sys
import time

case, seconds, program = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
proc = subprocess.Popen(program, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                        cwd=os.path.dirname(program[0]))
pid = proc.pid
hz = os.sysconf("SC_CLK_TCK")


def process_ticks():
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime of the whole thread group


def threads():
    rows = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            status = open(f"/proc/{pid}/task/{tid}/status").read()
            ns = int(open(f"/proc/{pid}/task/{tid}/schedstat").read().split()[0])
        except OSError:
            continue  # ended meanwhile: its last sample stands
        values = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
        rows[tid] = (values["Name"].strip(), int(values["voluntary_ctxt_switches"]),
                     int(values["nonvoluntary_ctxt_switches"]), ns)
    return rows


time.sleep(5)
first = threads()
last = dict(first)
t0 = time.monotonic()
c0 = process_ticks()
while time.monotonic() - t0 < seconds:
    time.sleep(0.2)
    last.update(threads())
c1 = process_ticks()
last.update(threads())
elapsed = time.monotonic() - t0
proc.send_signal(signal.SIGTERM)
try:
    proc.wait(10)
except subprocess.TimeoutExpired:
    proc.kill()

rows = []
for tid, (name, vol, invol, ns) in last.items():
    _, v0, i0, n0 = first.get(tid, (name, 0, 0, 0))  # born in the window: from 0
    rows.append((name, tid, (vol - v0) / elapsed, (invol - i0) / elapsed, ns - n0))
wakes = sum(r[2] + r[3] for r in rows)
run_ns = sum(r[4] for r in rows)
what = {"none": "no device", "jack": "JACK output, nothing played (JACK's floor 187.5/s)",
        "gone": "JACK output named but not there (waited for)"}.get(case, case)
print(f"idle {elapsed:.0f} s, {what}:")
print(f"  CPU {(c1 - c0) / hz / elapsed * 100:.3f} % of one core (process utime+stime, 1/{hz} s ticks);"
      f" {run_ns / 1e9 / elapsed * 100:.4f} % (schedstat run time of every thread seen)")
print(f"  wake-ups {wakes:.2f} /s (voluntary + involuntary switches of all {len(rows)} threads seen)")
for name, tid, vol, invol, _ in sorted(rows, key=lambda r: -(r[2] + r[3])):
    print(f"    thread {name:<16} {vol:8.2f} voluntary/s {invol:7.2f} involuntary/s")
