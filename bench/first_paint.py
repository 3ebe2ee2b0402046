#!/usr/bin/env python3
"""Launch to the main page's first painted frame only, the program against the bare
two-view program (baseline.c), launched in alternating pairs under one private Xvfb.
Quicker and steadier for this one figure than bench/startup.py, which also weighs
memory and each engine setting.

Usage: bench/first_paint.py [BUILD_DIR] [PAIRS]   (a linux-bench build; default 20 pairs)
ZELK_TEST_CONTROL_LEAN_SKIP in the environment leaves those engine settings at WebKit's
defaults, as in bench/startup.py."""
import os
import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import startup  # noqa: E402
from support import Desktop, StandIn  # noqa: E402


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else startup.ROOT / "build" / "linux-bench").resolve()
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    bare = [str(build / "bench" / "bench_baseline"), str(startup.ROOT / "web" / "dist")]
    program = [str(build / "vorn-zelk")]
    env = {"ZELK_TEST_CONTROL": "1", "ZELK_TEST_CONTROL_LEAN_SKIP": os.environ.get("ZELK_TEST_CONTROL_LEAN_SKIP", "")}
    paints = {"bare": [], "program": []}
    load_before = os.getloadavg()[0]
    with StandIn(), Desktop() as d:
        for i in range(pairs):
            for name in (("bare", "program") if i % 2 == 0 else ("program", "bare")):
                launch = startup.Launch(d, bare if name == "bare" else program, {} if name == "bare" else env)
                try:
                    paints[name].append(launch.first_paint() * 1000)
                finally:
                    launch.stop()
                time.sleep(0.3)
    b, p = statistics.median(paints["bare"]), statistics.median(paints["program"])
    print(f"load average {load_before:.1f} before, {os.getloadavg()[0]:.1f} after; {pairs} pairs, medians")
    print(f"bare     first paint {b:7.1f} ms")
    print(f"program  first paint {p:7.1f} ms")
    print(f"ratio to the bare program: {p / b:.3f}x (goal <= 1.05x)")


if __name__ == "__main__":
    main()
