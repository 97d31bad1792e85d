#!/usr/bin/env python3
"""Start-up and idle cost of the player beside a bare window program, under wine64.

run.sh builds the programs and sets up the emulator; this script does the runs. Each run starts
the program fresh (the emulator's server restarted too) through idle_probe.exe, which reports the
time to the first visible window; the manifest's fetch is timed by the loopback server here. Once
the program has settled, the CPU time and context switches of the program's process (all its
threads) and of the emulator's server are read from /proc at both ends of the measured span, and
the resident memory at its end.
"""
import argparse
import http.server
import os
import statistics
import subprocess
import sys
import threading
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")

MANIFEST = """<?xml version="1.0" encoding="utf-8"?>
<!-- VLMAIN idle benchmark -->
<vlmain>
  <ver value="1001"/>
  <newfile value="http://127.0.0.1:{port}/setup/vlsetup.exe"/>
  <host value="http://127.0.0.1:{port}/"/>
  <murl value="http://127.0.0.1:{port}/songs/"/>
</vlmain>
"""

HOME = b"""<!DOCTYPE html><html><head><meta charset="utf-8"><title>idle</title></head>
<body>idle benchmark</body></html>
"""


class Site:
    """The update host: the manifest (the same version as the player: no update) and a page."""

    def __init__(self, port):
        self.manifest_times = []  # wall clock (ms since 1970) of each manifest served
        self.lock = threading.Lock()
        site = self
        manifest = MANIFEST.format(port=port).encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = manifest if self.path.lower() == "/vlup/update.xml" else HOME
                self.send_response(200)
                self.send_header("Content-Type", "text/xml" if body is manifest else "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                self.wfile.flush()
                if body is manifest:
                    with site.lock:
                        site.manifest_times.append(time.time() * 1000.0)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def manifest_after(self, start_ms):
        with self.lock:
            later = [t for t in self.manifest_times if t >= start_ms]
        return later[0] - start_ms if later else None


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def find_process(name, prefix, exclude=()):
    """Linux pid of the emulated process whose command line names `name` in our prefix."""
    want = name.lower().encode()
    tag = b"WINEPREFIX=" + prefix.encode() + b"\0"
    for d in os.listdir("/proc"):
        if not d.isdigit() or int(d) in exclude:
            continue
        cmd = read(f"/proc/{d}/cmdline").split(b"\0")[0].lower().replace(b"\\", b"/")
        if cmd.endswith(b"/" + want) and tag in read(f"/proc/{d}/environ"):
            return int(d)
    return None


def find_server(prefix):
    tag = b"WINEPREFIX=" + prefix.encode() + b"\0"
    for d in os.listdir("/proc"):
        if d.isdigit() and read(f"/proc/{d}/comm").startswith(b"wineserver"):
            if tag in read(f"/proc/{d}/environ"):
                return int(d)
    return None


def helpers(prefix, exclude):
    """The emulator's other processes in our prefix (its desktop, services, device host...):
    pid -> (name, CPU ticks, context switches)."""
    tag = b"WINEPREFIX=" + prefix.encode() + b"\0"
    found = {}
    for d in os.listdir("/proc"):
        if not d.isdigit() or int(d) in exclude or int(d) == os.getpid():
            continue
        if tag not in read(f"/proc/{d}/environ"):
            continue
        s = sample(int(d))
        if s:
            name = read(f"/proc/{d}/cmdline").split(b"\0")[0].decode(errors="replace")
            found[int(d)] = (name.replace("\\", "/").rsplit("/", 1)[-1], s[0],
                             sum(n for _, n in s[1].values()))
    return found


def sample(pid):
    """CPU ticks, context switches per thread, resident kB."""
    stat = read(f"/proc/{pid}/stat").decode()
    if not stat:
        return None
    fields = stat[stat.rindex(")") + 2:].split()
    ticks = int(fields[11]) + int(fields[12])  # utime + stime
    threads = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        tids = []
    for tid in tids:
        n = 0
        for line in read(f"/proc/{pid}/task/{tid}/status").decode().splitlines():
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                n += int(line.split()[1])
        threads[tid] = (read(f"/proc/{pid}/task/{tid}/comm").decode().strip(), n)
    rss = 0
    for line in read(f"/proc/{pid}/status").decode().splitlines():
        if line.startswith("VmRSS:"):
            rss = int(line.split()[1])
    return ticks, threads, rss


def wakeups(a, b):
    """Switches between two samples, over the threads alive at the end (a thread born in
    between counts from 0)."""
    total = 0
    per = {}
    for tid, (comm, n) in b[1].items():
        d = n - a[1].get(tid, (comm, 0))[1]
        total += d
        per[tid] = (comm, d)
    return total, per


def kill_server(env):
    subprocess.run([args.wineserver, "-k"], env=env, stderr=subprocess.DEVNULL)
    subprocess.run([args.wineserver, "-w"], env=env, stderr=subprocess.DEVNULL)


def one_run(label, exe, site, env, log):
    kill_server(env)
    winexe = "Z:" + exe.replace("/", "\\")
    # The program it starts keeps the probe's output open: read up to its last line, not to the end.
    probe = subprocess.Popen([args.loader, args.probe, "60000", winexe], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    out = ""
    for line in probe.stdout:
        out += line.replace("\r", "")
        if line.startswith(("window", "no window")):
            break
    probe.wait()
    probe.stdout.close()
    vals = dict(line.split(" ", 1) for line in out.splitlines() if " " in line)
    if "window" not in vals:
        sys.exit(f"{label}: no window appeared ({out.strip()})")
    start = float(vals["start"])
    shown = float(vals["window"])
    pid = None
    for _ in range(100):
        pid = find_process(os.path.basename(exe), args.prefix)
        if pid:
            break
        time.sleep(0.05)
    if not pid:
        sys.exit(f"{label}: its process was not found")
    manifest = None
    if site is not None and label == "player":
        deadline = time.time() + 30
        while manifest is None and time.time() < deadline:
            manifest = site.manifest_after(start)
            time.sleep(0.02)
    time.sleep(args.settle)
    server = find_server(args.prefix)
    a, sa = sample(pid), sample(server) if server else None
    ha = helpers(args.prefix, {pid, server})
    time.sleep(args.seconds)
    b, sb = sample(pid), sample(server) if server else None
    hb = helpers(args.prefix, {pid, server})
    if not a or not b:
        sys.exit(f"{label}: the program ended during the measurement")
    secs = args.seconds
    cpu = 100.0 * (b[0] - a[0]) / CLK_TCK / secs
    wake, per = wakeups(a, b)
    r = {"window": shown, "manifest": manifest, "cpu": cpu, "wake": wake / secs,
         "rss": b[2] / 1024.0}
    if sa and sb:
        r["scpu"] = 100.0 * (sb[0] - sa[0]) / CLK_TCK / secs
        r["swake"] = wakeups(sa, sb)[0] / secs
        r["total"] = cpu + r["scpu"]
    both = [p for p in hb if p in ha]
    r["hcpu"] = 100.0 * sum(hb[p][1] - ha[p][1] for p in both) / CLK_TCK / secs
    r["hwake"] = sum(hb[p][2] - ha[p][2] for p in both) / secs
    print(f"  {label}: window {shown:.0f} ms"
          + (f", manifest {manifest:.0f} ms" if manifest is not None else "")
          + f", CPU {cpu:.3f} %, server {r.get('scpu', 0):.3f} %, wake-ups {wake / secs:.1f}/s,"
          f" server {r.get('swake', 0):.1f}/s, RSS {r['rss']:.1f} MB; emulator's other"
          f" processes {r['hcpu']:.3f} %, {r['hwake']:.1f}/s", flush=True)
    log.write(f"{label} run: threads with wake-ups over {secs} s\n")
    for tid, (comm, d) in sorted(per.items(), key=lambda x: -x[1][1]):
        if d:
            log.write(f"  {tid} {comm}: {d} ({d / secs:.2f}/s)\n")
    for p in both:
        log.write(f"  emulator process {hb[p][0]}: CPU {100.0 * (hb[p][1] - ha[p][1]) / CLK_TCK / secs:.3f} %,"
                  f" {(hb[p][2] - ha[p][2]) / secs:.1f} wake-ups/s\n")
    log.flush()
    kill_server(env)
    return r


def stats(values):
    v = [x for x in values if x is not None]
    if not v:
        return "n/a"
    return f"{min(v):.{args.digits}f} / {statistics.median(v):.{args.digits}f} / {max(v):.{args.digits}f}"


ap = argparse.ArgumentParser()
ap.add_argument("--player", required=True)
ap.add_argument("--base", required=True)
ap.add_argument("--probe", required=True)
ap.add_argument("--prefix", required=True)
ap.add_argument("--loader", default="/usr/lib/wine/wine64")
ap.add_argument("--wineserver", default="/usr/lib/wine/wineserver")
ap.add_argument("--port", type=int, default=0, help="update host port (0: none on this machine)")
ap.add_argument("--runs", type=int, default=3)
ap.add_argument("--seconds", type=float, default=60)
ap.add_argument("--settle", type=float, default=10)
ap.add_argument("--log", required=True)
args = ap.parse_args()
args.digits = 1

env = dict(os.environ)
env["WINEPREFIX"] = args.prefix
site = Site(args.port) if args.port else None
results = {"baseline": [], "player": []}
with open(args.log, "w") as log:
    for i in range(args.runs):
        print(f"run {i + 1} of {args.runs}", flush=True)
        for label, exe in (("baseline", args.base), ("player", args.player)):
            results[label].append(one_run(label, exe, site, env, log))

rows = [
    ("main window shown, ms", "window", 0),
    ("manifest fetched, ms", "manifest", 0),
    ("idle CPU, % of a core", "cpu", 3),
    ("  server CPU, % of a core", "scpu", 3),
    ("  program + server, %", "total", 3),
    ("wake-ups of the program, /s", "wake", 1),
    ("  of the server, /s", "swake", 1),
    ("resident memory, MB", "rss", 1),
    ("emulator's other processes, %", "hcpu", 3),
    ("  their wake-ups, /s", "hwake", 1),
]
print(f"\nidle over {args.seconds:g} s after {args.settle:g} s to settle; {args.runs} runs;"
      " min / median / max")
print(f"{'':32}{'baseline':>26}{'player':>26}")
for title, key, digits in rows:
    args.digits = digits
    b = stats([r.get(key) for r in results["baseline"]])
    p = stats([r.get(key) for r in results["player"]])
    if key == "manifest":
        b = "-"
    print(f"{title:32}{b:>26}{p:>26}")
print(f"threads with wake-ups: {args.log}")
