#!/usr/bin/env python3
"""Launch to the main page's first painted frame only, the program against the bare
two-view program (baseline.c), launched in alternating pairs under one private Xvfb.
Quicker and steadier for this one figure than bench/startup.py, which also weighs
memory and each engine setting.

The painted frame is the first time the main window's centre shows the page's
background, read from the window's pixels (bench_paint_watch). The first draw after
the page's commit is shown beside it: a composited view draws the window's plain
background while its compositor is still starting, so that draw can come long before
the page is on screen.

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
from support import Desktop, Failure, StandIn  # noqa: E402


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else startup.ROOT / "build" / "linux-bench").resolve()
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    watch = build / "bench" / "bench_paint_watch"
    variants = {
        "bare": ([str(build / "bench" / "bench_baseline"), str(startup.ROOT / "web" / "dist")], {},
                 startup.BARE_TITLE),
        "program": ([str(build / "vorn-zelk")],
                    {"ZELK_TEST_CONTROL": "1",
                     "ZELK_TEST_CONTROL_LEAN_SKIP": os.environ.get("ZELK_TEST_CONTROL_LEAN_SKIP", "")},
                    startup.PROGRAM_TITLE),
    }
    figures = {name: {"paint": [], "draw": []} for name in variants}
    failures = []
    load_before = os.getloadavg()[0]
    with StandIn(), Desktop() as d:
        for i in range(pairs):
            for name in (("bare", "program") if i % 2 == 0 else ("program", "bare")):
                argv, env, title = variants[name]
                # A launch that shows no page is tried once more, and counted.
                for _ in (1, 2):
                    launch = startup.Launch(d, argv, env, (watch, title))
                    try:
                        paint, draw = launch.paints()
                        figures[name]["paint"].append(paint * 1000)
                        figures[name]["draw"].append(draw * 1000)
                        break
                    except Failure as e:
                        failures.append(f"{name}: {e}")
                        print(f"{name}: {e}", file=sys.stderr, flush=True)
                    finally:
                        launch.stop()
                        time.sleep(0.3)
    med = {name: {k: statistics.median(v) for k, v in f.items()} for name, f in figures.items()}
    print(f"load average {load_before:.1f} before, {os.getloadavg()[0]:.1f} after; {pairs} pairs, medians")
    for name in variants:
        print(f"{name:8s} first paint {med[name]['paint']:7.1f} ms   first draw {med[name]['draw']:7.1f} ms")
    print(f"ratio to the bare program: first paint {med['program']['paint'] / med['bare']['paint']:.3f}x "
          f"(goal <= 1.05x), first draw {med['program']['draw'] / med['bare']['draw']:.3f}x")
    print(f"failed launches: {len(failures)}" + "".join(f"\n  {f}" for f in failures))


if __name__ == "__main__":
    main()
