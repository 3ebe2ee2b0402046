#!/usr/bin/env python3
"""Start-up and resident-memory benchmark, the program against the bare two-view
GTK/WebKitGTK program (baseline.c) in one run under a private Xvfb, with the stand-in
server on loopback.

- Launch to the main page's first painted frame: the first time the main window's
  centre shows the page's background (bench_paint_watch reads the window's pixels).
  Beside it, the first draw after the page's commit (read from the test control, so
  BUILD_DIR is a build with it: the linux-bench preset, release flags). The draw alone
  is no proof of a painted page: a composited view draws the window's plain background
  while its compositor is still starting.
- PSS, from /proc/PID/smaps_rollup, summed over the program's whole process tree (the
  web and network processes and their helpers), 5 s after launch; USS (private pages)
  beside it, which other programs on the machine cannot dilute.
- The same 60 s later, both pages idle and the overlay holding a socket on the stand-in
  server's live feed (signed in, for the program; the baseline's overlay opens one too).
- What each of the program's engine settings gives: the program with that one setting
  left at WebKit's default (ZELK_TEST_CONTROL_LEAN_SKIP), at 5 s, by groups; and the release
  flags: a build without them (LEAN_OFF_BUILD_DIR, a linux-bench configure with
  -DZELK_LEAN_RELEASE=OFF) and a stripped copy of the program.

Every round runs each variant once, in a rotated order; figures are medians over rounds.
Usage: bench/startup.py [BUILD_DIR] [ROUNDS] [LONG_ROUNDS] [LEAN_OFF_BUILD_DIR]"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "gui"))
from support import Desktop, Failure, StandIn, end_process, wait_for  # noqa: E402

# The program's engine settings (lean.cpp), weighed in groups: each group left at
# WebKit's defaults in one variant.
SETTINGS = {
    "compositing": ["compositing"],
    "cache model": ["cache-model"],
    "memory pressure": ["web-pressure", "network-pressure"],
}
# Weighed only with all the others: with compositing off and these features on,
# WebKitGTK 2.50's web process crashes at the first load.
UNUSED_FEATURES = ["webgl", "media", "page-cache"]
EARLY, LATE = 5.0, 65.0
# The main page's background and its boxes' (one of them can sit at the window's centre;
# web/styles/main.css), and the windows' titles.
PAGE_COLOURS = "101014,1c1c22"
PROGRAM_TITLE, BARE_TITLE = "VORN ZELK", "baseline"


def descendants(pid):
    children = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                ppid = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(ppid, []).append(int(entry.name))
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def memory_kib(pid):
    """(PSS, USS, process count) of the process and all its descendants."""
    pss = uss = count = 0
    for p in descendants(pid):
        try:
            fields = {}
            for line in Path(f"/proc/{p}/smaps_rollup").read_text().splitlines()[1:]:
                key, value = line.split(":", 1)
                fields[key] = int(value.split()[0])
        except (OSError, ValueError):
            continue
        count += 1
        pss += fields.get("Pss", 0)
        uss += fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)
    return pss, uss, count


class Launch:
    """One launch of a program; its test-control lines read on a thread of their own."""

    def __init__(self, desktop, argv, extra_env, watch=None):
        """watch: (bench_paint_watch, window title) to time the page's first painted frame."""
        home = Path(tempfile.mkdtemp(dir=desktop.tmp))
        env = dict(desktop.env, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                   XDG_CACHE_HOME=str(home / ".cache"), XDG_DATA_HOME=str(home / ".local/share"), **extra_env)
        self.messages, self.cond, self.next_id = [], threading.Condition(), 1
        self.watcher = None
        if watch:
            self.watcher = subprocess.Popen([str(watch[0]), watch[1], PAGE_COLOURS], env=desktop.env,
                                            stdout=subprocess.PIPE, text=True)
            if self.watcher.stdout.readline().strip() != "ready":
                raise Failure("the paint watcher did not start")
        self.t0 = time.monotonic()
        self.errors = home / "stderr.txt"
        with self.errors.open("w") as err:
            self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=err, text=True, bufsize=1)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            if line.startswith("@@ "):
                with self.cond:
                    self.messages.append(json.loads(line[3:]))
                    self.cond.notify_all()
        with self.cond:
            self.cond.notify_all()

    def line(self, pred, what, since=0, timeout=60):
        def found():
            return next((m for m in self.messages[since:] if pred(m)), None)
        with self.cond:
            if not self.cond.wait_for(lambda: found() or self.proc.poll() is not None, timeout) or not found():
                tail = self.errors.read_text(errors="replace").splitlines()[-5:]
                raise Failure(f"no {what} (exit {self.proc.poll()}): {tail}")
            return found()

    def first_draw(self):
        msg = self.line(lambda m: m.get("event") == "first-paint" and m.get("label") == "main", "first draw")
        return msg["monotonic_us"] / 1e6 - self.t0

    def paints(self):
        """(first painted frame, first draw), in seconds from launch."""
        draw = self.first_draw()
        return self.first_paint(), draw

    def first_paint(self):
        """Seconds from launch to the main page's first frame on screen (needs watch)."""
        try:
            out, _ = self.watcher.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            out = ""
        if self.watcher.returncode != 0 or not out.strip():
            raise Failure(f"the main page never showed its colours {PAGE_COLOURS} "
                          f"(watcher exit {self.watcher.returncode})")
        return int(out.strip()) / 1e6 - self.t0

    def request(self, op, **fields):
        rid = self.next_id
        self.next_id += 1
        self.proc.stdin.write(json.dumps({"id": rid, "op": op, **fields}) + "\n")
        self.proc.stdin.flush()
        reply = self.line(lambda m: m.get("id") == rid, f"answer to {op}")
        if not reply.get("ok", True):
            raise Failure(f"{op} failed: {reply.get('error')}")
        return reply

    def eval(self, label, body):
        return self.request("eval", label=label, body=body)["value"]

    def wait_until(self, seconds):
        time.sleep(max(0.0, self.t0 + seconds - time.monotonic()))

    def stop(self):
        if self.watcher and self.watcher.poll() is None:
            end_process(self.watcher, 1)
        end_process(self.proc, 10)


def open_feed_js(url):
    return (f"if (!window.__feed) window.__feed = new WebSocket({json.dumps(url)});"
            "await new Promise((ok, no) => { if (window.__feed.readyState === 1) ok();"
            " window.__feed.onopen = ok; window.__feed.onerror = no; setTimeout(no, 10000); });"
            "return null;")


class Bench:
    def __init__(self, desktop, server, build, lean_off_build):
        self.d, self.server = desktop, server
        self.failures = []
        self.program = str(build / "vorn-zelk")
        self.baseline = [str(build / "bench" / "bench_baseline"), str(ROOT / "web" / "dist")]
        self.watch = build / "bench" / "bench_paint_watch"
        self.stripped = str(desktop.tmp / "vorn-zelk-stripped")
        subprocess.run(["strip", "-o", self.stripped, self.program], check=True)
        self.sizes = {"program": os.path.getsize(self.program), "stripped": os.path.getsize(self.stripped)}
        self.variants = {"bare": None, "program": (self.program, "")}
        for group, names in SETTINGS.items():
            self.variants[f"without {group}"] = (self.program, ",".join(names))
        every = [n for g in SETTINGS.values() for n in g] + UNUSED_FEATURES
        self.variants["without all settings"] = (self.program, ",".join(every))
        self.variants["stripped binary"] = (self.stripped, "")
        if lean_off_build:
            plain = str(lean_off_build / "vorn-zelk")
            self.sizes["no LTO/gc-sections"] = os.path.getsize(plain)
            self.variants["without LTO/gc-sections"] = (plain, "")

    def feed_sockets(self):
        return len(self.server.control("GET", "/__test/feed"))

    def run(self, name, late):
        token = self.server.session()
        feed = f"{self.server.url.replace('http', 'ws', 1)}/ws?token={token}"
        if self.variants[name] is None:
            launch = Launch(self.d, [*self.baseline, json.dumps(feed)], {}, (self.watch, BARE_TITLE))
            try:
                paint = launch.paints()
                wait_for(lambda: self.feed_sockets() == 1, "the baseline's feed socket", timeout=EARLY)
                return self.measure(launch, paint, late)
            finally:
                launch.stop()
        program, skip = self.variants[name]
        launch = Launch(self.d, [program], {"ZELK_TEST_CONTROL": "1", "ZELK_TEST_CONTROL_LEAN_SKIP": skip},
                        (self.watch, PROGRAM_TITLE))
        try:
            paint = launch.paints()
            launch.line(lambda m: m.get("event") == "ready", "ready")
            # Signed in as a member would be: the stored sign-in, read by the page on load.
            since = len(launch.messages)
            launch.eval("main", f"localStorage.setItem('zelk_server_url', {json.dumps(self.server.url)});"
                                f"localStorage.setItem('zelk_token', {json.dumps(token)});"
                                "location.reload(); return null")
            launch.line(lambda m: m.get("event") == "loaded" and m.get("label") == "main", "reload of the main page", since)
            # The overlay page on the live feed: its own socket if it opens one, else one opened in it.
            if self.feed_sockets() == 0:
                launch.eval("overlay", open_feed_js(feed))
            return self.measure(launch, paint, late)
        finally:
            launch.stop()

    def run_again_once(self, name, late):
        """A launch's figures; a failed launch is tried once more, and counted."""
        for attempt in (1, 2):
            try:
                return self.run(name, late)
            except Failure as e:
                self.failures.append(f"{name}: {e}")
                print(f"{name}: {e}", file=sys.stderr, flush=True)
        return None

    def measure(self, launch, paint, late):
        launch.wait_until(EARLY)
        out = {"paint": paint[0], "draw": paint[1], "early": memory_kib(launch.proc.pid)}
        if late:
            launch.wait_until(LATE)
            out["late"] = memory_kib(launch.proc.pid)
            if self.feed_sockets() != 1:
                raise Failure("the overlay's feed socket did not stay open")
        return out


def med(values):
    return statistics.median(values) if values else float("nan")


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "linux-bench")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    long_rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    lean_off = Path(sys.argv[4]) if len(sys.argv) > 4 else None
    load_before = os.getloadavg()
    with Desktop() as d, StandIn() as server:
        b = Bench(d, server, build, lean_off)
        names = list(b.variants)
        results = {n: [] for n in names}
        b.run("bare", False)  # warm the caches once
        b.run("program", False)
        for r in range(max(rounds, long_rounds)):
            order = names[r % len(names):] + names[:r % len(names)]
            for n in order:
                late = n in ("bare", "program") and r < long_rounds
                if n in ("bare", "program") or r < rounds:
                    if (figures := b.run_again_once(n, late)) is not None:
                        results[n].append(figures)
            print(f"round {r + 1} done, load {os.getloadavg()[0]:.1f}", file=sys.stderr, flush=True)

    def fig(n, key, i):
        return med([x[key][i] / 1024 for x in results[n] if key in x])

    base_paint = med([x["paint"] for x in results["bare"]])
    prog = {k: fig("program", k, i) for k, i in (("early", 0), ("late", 0))}
    print(f"load average {load_before[0]:.1f} before, {os.getloadavg()[0]:.1f} after; "
          f"{rounds} rounds ({long_rounds} with the 60 s idle), medians")
    print(f"{'':28s} {'first paint':>12s} {'first draw':>11s} {'PSS 5 s':>9s} {'USS 5 s':>9s} {'procs':>5s} "
          f"{'PSS +60 s':>10s} {'USS +60 s':>10s}")
    for n in names:
        paint = med([x["paint"] for x in results[n]])
        draw = med([x["draw"] for x in results[n]])
        row = (f"{n:28s} {paint * 1000:9.1f} ms {draw * 1000:8.1f} ms {fig(n, 'early', 0):5.1f} MiB {fig(n, 'early', 1):5.1f} MiB "
               f"{med([x['early'][2] for x in results[n]]):5.0f}")
        if any("late" in x for x in results[n]):
            row += f" {fig(n, 'late', 0):6.1f} MiB {fig(n, 'late', 1):6.1f} MiB"
        if n.startswith("without") or n == "stripped binary":
            row += (f"   gain at 5 s: {fig(n, 'early', 0) - prog['early']:+.1f} MiB PSS, "
                    f"{fig(n, 'early', 1) - fig('program', 'early', 1):+.1f} MiB USS")
        print(row)
    base_draw = med([x["draw"] for x in results["bare"]])
    print("ratios to the bare program, same run: first paint "
          f"{med([x['paint'] for x in results['program']]) / base_paint:.2f}x (goal <= 1.05x), first draw "
          f"{med([x['draw'] for x in results['program']]) / base_draw:.2f}x   "
          f"PSS at 5 s {prog['early'] / fig('bare', 'early', 0):.2f}x, after 60 s idle "
          f"{prog['late'] / fig('bare', 'late', 0):.2f}x (goal <= 0.8x)")
    print(f"failed launches: {len(b.failures)}" + "".join(f"\n  {f}" for f in b.failures))
    print("program file sizes: " + ", ".join(f"{k} {v / 1024:.0f} KiB" for k, v in b.sizes.items()))


if __name__ == "__main__":
    main()
