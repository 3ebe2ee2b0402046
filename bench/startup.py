#!/usr/bin/env python3
"""Start-up benchmark: time from launch to the main page's first painted frame, and
the total resident memory of all the program's processes 3 s after launch, for the
program and for the minimal GTK/WebKitGTK baseline (baseline.c), in one run under a
private Xvfb. The first paint is read from the test control, so BUILD_DIR is a build
with it: the linux-bench preset (release flags). Usage: bench/startup.py BUILD_DIR [ROUNDS]"""
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "gui"))
from support import Desktop  # noqa: E402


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


def rss_kib(pid):
    total = 0
    for p in descendants(pid):
        try:
            for line in Path(f"/proc/{p}/status").read_text().splitlines():
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def one_run(desktop, argv, extra_env):
    home = Path(tempfile.mkdtemp(dir=desktop.tmp))
    env = dict(desktop.env, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
               XDG_CACHE_HOME=str(home / ".cache"), **extra_env)
    t0 = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    paint = None
    for line in proc.stdout:
        if '"first-paint"' in line and '"main"' in line:
            paint = int(line.split('"monotonic_us":')[1].split("}")[0]) / 1e6 - t0
            break
    time.sleep(max(0.0, t0 + 3.0 - time.monotonic()))
    memory = rss_kib(proc.pid)
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    if paint is None:
        raise SystemExit(f"{argv[0]} never painted")
    return paint, memory


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build" / "linux-bench")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    program = [str(build / "vorn-zelk")]
    baseline = [str(build / "bench" / "bench_baseline"), str(ROOT / "web" / "dist")]
    results = {"program": [], "baseline": []}
    with Desktop() as d:
        one_run(d, baseline, {})  # warm the caches once
        one_run(d, program, {"ZELK_TEST_CONTROL": "1"})
        for _ in range(rounds):
            results["baseline"].append(one_run(d, baseline, {}))
            results["program"].append(one_run(d, program, {"ZELK_TEST_CONTROL": "1"}))
    med = {k: (statistics.median(p for p, _ in v), statistics.median(m for _, m in v)) for k, v in results.items()}
    for k, (paint, mem) in med.items():
        print(f"{k:9s} first paint {paint * 1000:7.1f} ms   RSS after 3 s {mem / 1024:7.1f} MiB   ({rounds} rounds)")
    print(f"ratio     time {med['program'][0] / med['baseline'][0]:.2f}x (goal <= 1.3x)   "
          f"memory {med['program'][1] / med['baseline'][1]:.2f}x (goal <= 1.2x)")


if __name__ == "__main__":
    main()
