#!/usr/bin/env python3
"""Press -> POST: from the alert key's press, as the X server takes it from xdotool's
XTest events, to the arrival of the alert's POST at the stand-in server on loopback.
The program (signed in, its main page having registered Control+Alt+Q) against the bare
X11 program (bare_alert.c: the same grab, the same POST with libcurl on a fresh
connection), each on a private X server of its own set up alike, pressed alternately
the same number of times. The press's moment is read by a recording client on each
display (press_clock.c). Run through bench/alert_press.sh.

Usage: alert_press.py BUILD_DIR [PRESSES]"""
import json
import os
import queue
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "gui"))
import support  # noqa: E402
from support import Desktop, Failure, Program, StandIn, wait_for  # noqa: E402

KEY = "ctrl+alt+q"
WARMUP = 3


class Clock:
    """The press clock on one display: the times of the key's presses, in order."""

    def __init__(self, desktop, build):
        self.proc = desktop.spawn([str(build / "bench" / "bench_press_clock"), "q"], stdout=subprocess.PIPE,
                                  text=True, bufsize=1)
        if self.proc.stdout.readline().strip() != "ready":
            raise Failure("the press clock did not start")
        self.times = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.times.put(float(line))

    def next(self):
        return self.times.get(timeout=10)

    def drain(self):
        # Presses seen since the last one taken: the key's auto-repeat, when a slow turn held it down.
        while not self.times.empty():
            self.times.get_nowait()


class Side:
    def __init__(self, name, desktop, clock):
        self.name, self.d, self.clock, self.latencies = name, desktop, clock, []

    def press(self, server, seen, keep):
        """One press and release; answers the number of alert POSTs the server has seen since."""
        self.clock.drain()
        self.d.run(["xdotool", "keydown", KEY])
        pressed = self.clock.next()
        time.sleep(0.03)  # no control call while the POST may still be on its way
        arrived = server.requests("/api/zelk", "POST", count=seen + 1, timeout_ms=10000)
        if len(arrived) <= seen:
            raise Failure(f"no POST from the {self.name}")
        if keep:
            self.latencies.append(arrived[seen]["time"] - pressed)
        self.d.run(["xdotool", "keyup", KEY])
        return seen + 1


def signed_in_program(d, server, token):
    log = d.home / ".config" / "com.vorn.zelk" / "logs" / "alert-key.log"
    lines = lambda: log.read_text().splitlines() if log.exists() else []  # noqa: E731
    p = Program(d)
    p.started()
    wait_for(lambda: any("shortcut registered: Control+Alt+Q" in l for l in lines()), "the first key registration")
    since = len(lines())
    loaded = len(p.events)
    p.eval("main", f"localStorage.setItem('zelk_server_url', {json.dumps(server.url)});"
                   f"localStorage.setItem('zelk_token', {json.dumps(token)}); location.reload(); return null")
    wait_for(lambda: any(e["event"] == "loaded" and e.get("label") == "main" for e in p.events[loaded:]),
             "the main page to load again")
    wait_for(lambda: any("session set" in l for l in lines()[since:]) and
             any("shortcut registered: Control+Alt+Q" in l for l in lines()[since:]),
             "the reloaded page to hand over the sign-in and register the key")
    return p


def percentile(values, q):
    v = sorted(values)
    return v[min(len(v) - 1, int(q * (len(v) - 1) + 0.5))]


def main():
    build = Path(sys.argv[1]).resolve()
    presses = max(20, int(sys.argv[2])) if len(sys.argv) > 2 else 60
    support.PROGRAM = str(build / "vorn-zelk")
    load_before = os.getloadavg()
    with StandIn() as server, Desktop() as dp, Desktop() as db:
        token = server.session()
        program = signed_in_program(dp, server, token)
        bare = db.spawn([str(build / "bench" / "bench_bare_alert"), server.url, token], stdout=subprocess.PIPE,
                        text=True)
        if bare.stdout.readline().strip() != "ready":
            raise Failure("the bare program did not start")
        sides = [Side("program", dp, Clock(dp, build)), Side("bare program", db, Clock(db, build))]
        seen = len(server.requests("/api/zelk", "POST"))
        try:
            for i in range(presses + WARMUP):
                # Alternate which side goes first, so neither always follows a pause.
                for side in (sides if i % 2 == 0 else sides[::-1]):
                    seen = side.press(server, seen, i >= WARMUP)
                    time.sleep(0.1)  # the release is seen and the outcome events go out
        finally:
            program.stop()
    print(f"load average {load_before[0]:.1f} before, {os.getloadavg()[0]:.1f} after; "
          f"{presses} presses each after {WARMUP} warm-up presses, alternating")
    stats = {}
    for s in sides:
        stats[s.name] = (percentile(s.latencies, 0.5), percentile(s.latencies, 0.95))
        print(f"{s.name:14s} press -> POST arrival  p50 {stats[s.name][0]:7.3f} ms   p95 {stats[s.name][1]:7.3f} ms")
    p, b = stats["program"], stats["bare program"]
    print(f"ratio to the bare program: p50 {p[0] / b[0]:.2f}x (goal <= 1.2x)   p95 {p[1]:.3f} ms (goal <= 5 ms)")


if __name__ == "__main__":
    main()
