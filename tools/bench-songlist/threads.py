#!/usr/bin/env python3
"""Runs a Windows program under wine and tells where its CPU time and wake-ups go, per thread,
for the program's process and for the wine server of its prefix.

  threads.py WINEPREFIX command [args...]

The program prints "measure: start" and "measure: end" on lines of their own (flushed); the
threads of both processes are read from /proc at those two lines and the difference is printed
after the program's own output. The last line is a summary of the form

  threads: process P % + server S % = T % of a core; wake-ups process W/s, server V/s

A wake-up is a context switch (voluntary or not) of a thread; CPU time is the scheduler's own
count (schedstat), in nanoseconds, not the 10 ms ticks of stat.
"""
import os
import subprocess
import sys
import time


def server_pid(prefix):
    # The server runs in a folder named after the prefix's device and inode.
    st = os.stat(prefix)
    want = "server-%x-%x" % (st.st_dev, st.st_ino)
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % pid) as f:
                if not f.read().strip().startswith("wineserver"):
                    continue
            if os.path.basename(os.readlink("/proc/%s/cwd" % pid)) == want:
                return int(pid)
        except OSError:
            continue
    return None


def snapshot(pid):
    """{tid: (name, cpu seconds, context switches)} of every thread of pid."""
    out = {}
    if pid is None:
        return out
    base = "/proc/%d/task" % pid
    try:
        tids = os.listdir(base)
    except OSError:
        return out
    for tid in tids:
        try:
            with open("%s/%s/comm" % (base, tid)) as f:
                name = f.read().strip()
            with open("%s/%s/schedstat" % (base, tid)) as f:
                cpu = int(f.read().split()[0]) / 1e9
            switches = 0
            with open("%s/%s/status" % (base, tid)) as f:
                for line in f:
                    if "ctxt_switches:" in line:
                        switches += int(line.split()[1])
            out[int(tid)] = (name, cpu, switches)
        except (OSError, ValueError, IndexError):
            continue
    return out


def diff(before, after):
    rows = []
    for tid, (name, cpu, sw) in after.items():
        b = before.get(tid, (name, 0.0, 0))
        rows.append((tid, name, cpu - b[1], sw - b[2]))
    return rows


def report(label, rows, seconds):
    cpu = sum(r[2] for r in rows)
    sw = sum(r[3] for r in rows)
    print("  %s: %.3f s CPU = %.2f %% of a core, %.1f wake-ups/s, %d threads" %
          (label, cpu, 100 * cpu / seconds, sw / seconds, len(rows)))
    for tid, name, c, s in sorted(rows, key=lambda r: -r[3]):
        if c < 0.0005 and s == 0:
            continue
        print("    thread %-7d %-16s %7.3f s CPU %6.2f %%  %7.1f wake-ups/s" %
              (tid, name, c, 100 * c / seconds, s / seconds))
    return cpu, sw


def main():
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    prefix = sys.argv[1]
    proc = subprocess.Popen(sys.argv[2:], stdout=subprocess.PIPE, text=True, bufsize=1)
    server = None
    start = end = None
    t0 = t1 = 0.0
    for line in proc.stdout:
        line = line.rstrip("\n")
        if line.startswith("measure: start"):
            server = server_pid(prefix)
            t0 = time.monotonic()
            start = (snapshot(proc.pid), snapshot(server))
        elif line.startswith("measure: end"):
            t1 = time.monotonic()
            end = (snapshot(proc.pid), snapshot(server))
        else:
            print(line, flush=True)
    rc = proc.wait()
    if start is None or end is None:
        print("threads: no measurement (exit code %d)" % rc)
        return rc or 1
    seconds = t1 - t0
    print("threads over %.1f s:" % seconds)
    pc, pw = report("process", diff(start[0], end[0]), seconds)
    sc, sw = report("server", diff(start[1], end[1]), seconds)
    print("threads: process %.2f %% + server %.2f %% = %.2f %% of a core; "
          "wake-ups process %.1f/s, server %.1f/s" %
          (100 * pc / seconds, 100 * sc / seconds, 100 * (pc + sc) / seconds, pw / seconds,
           sw / seconds))
    return rc


if __name__ == "__main__":
    sys.exit(main())
