#!/usr/bin/env python3
"""Broadcast -> toast benchmark: from a call's arrival at the stand-in server (which
broadcasts "zelk:new" while it answers) to the alert toast in the overlay's DOM, read
back through the test channel with the page's own timestamp; beside it, the same
broadcast to a bare WebSocket client on the loopback in the same run. All clocks are
the machine's (ms since 1970, fractional). Goal: a p50 of 50 ms or less for the overlay.

Usage: bench/overlay_toast.py BUILD_DIR [CALLS]   (BUILD_DIR holds vorn-zelk; CALLS >= 30)"""
import json
import os
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "gui"))


def percentile(values, p):
    ordered = sorted(values)
    k = (len(ordered) - 1) * p / 100
    lo, hi = int(k), min(int(k) + 1, len(ordered) - 1)
    return ordered[lo] + (ordered[hi] - ordered[lo]) * (k - lo)


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    program = Path(sys.argv[1]) / "vorn-zelk"
    calls = max(30, int(sys.argv[2]) if len(sys.argv) > 2 else 30)
    os.environ["ZELK_PROGRAM"] = str(program)
    import support
    support.PROGRAM = str(program)
    from overlay_support import WATCH_ALERTS, api, feed_members, sign_in, wait_cards
    from support import Desktop, Program, StandIn, wait_for

    with StandIn() as s, Desktop(wm=False) as d:
        boris, chloe, ana = s.session("m-boris"), s.session("m-chloe"), s.session("m-ana")
        with Program(d) as p:
            p.started()
            sign_in(p, s.url, boris, reload=False)
            feed_members(s, 1)
            ws_url = s.url.replace("http:", "ws:") + "/ws?token=" + ana
            bare = subprocess.Popen(["node", str(ROOT / "bench" / "feed_client.mjs"), ws_url], stdout=subprocess.PIPE,
                                    text=True)
            arrivals = {}
            lock = threading.Condition()

            def read():
                for line in bare.stdout:
                    msg = json.loads(line)
                    with lock:
                        if "id" in msg:
                            arrivals[msg["id"]] = msg["t"]
                        lock.notify_all()

            threading.Thread(target=read, daemon=True).start()
            try:
                feed_members(s, 2)
                p.eval("overlay", WATCH_ALERTS)
                page, client = [], []
                for n in range(calls):
                    s.control("DELETE", "/__test/requests")
                    call = api(s, chloe, "POST", "/api/zelk")
                    sent = s.requests(path="/api/zelk", method="POST")[-1]["time"]
                    seen = wait_for(lambda: p.eval("overlay", "return window.__alertSeen")
                                    .get(call["id"]), f"call {n + 1} in the overlay", step=0.02)
                    with lock:
                        lock.wait_for(lambda: call["id"] in arrivals, 10)
                    page.append(seen - sent)
                    client.append(arrivals[call["id"]] - sent)
                    api(s, chloe, "POST", f"/api/zelk/{call['id']}/close", {"validations": {}})
                    wait_cards(p, lambda cs: not cs, f"call {n + 1} to be closed")
                    time.sleep(0.2)
            finally:
                bare.terminate()
                bare.wait()

    def line(name, values):
        return (f"{name:<26} p50 {percentile(values, 50):7.1f} ms   p95 {percentile(values, 95):7.1f} ms   "
                f"mean {statistics.mean(values):7.1f} ms   max {max(values):7.1f} ms")

    print(f"broadcast -> arrival over {calls} calls")
    print(line("overlay toast in the DOM", page))
    print(line("bare WebSocket client", client))
    p50 = percentile(page, 50)
    print(f"overlay p50 {p50:.1f} ms: {'meets' if p50 <= 50 else 'MISSES'} the goal of 50 ms; "
          f"{p50 / max(percentile(client, 50), 0.001):.1f} x the bare client's p50")


if __name__ == "__main__":
    main()
