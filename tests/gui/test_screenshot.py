#!/usr/bin/env python3
"""A screenshot of the running program: the main window painted with its page, and
the transparent overlay showing the window beneath it. The picture is kept in the
test artifacts."""
import re
import time

from support import ARTIFACTS, Desktop, Failure, Program, check, main, wait_for

BENEATH = (0x33, 0x66, 0xCC)

# The colour a page paints at a point: the first opaque background from the element
# there up, then the canvas (which takes the root's or else the body's background).
PAGE_COLOUR = """
  const opaque = (el) => {
    const m = getComputedStyle(el).backgroundColor.match(/rgba?\\(([^)]+)\\)/);
    const v = m ? m[1].split(',').map(Number) : [];
    return v.length === 3 || (v.length === 4 && v[3] > 0) ? v.slice(0, 3) : null;
  };
  for (let el = document.elementFromPoint(%d, %d); el; el = el.parentElement) {
    const v = opaque(el);
    if (v) return v;
  }
  return (document.body && opaque(document.body)) || null;
"""


def pixel(d, shot, x, y):
    out = d.run(["convert", str(shot), "-crop", f"1x1+{x}+{y}", "+repage", "-format",
                 "%[fx:int(255*r+.5)],%[fx:int(255*g+.5)],%[fx:int(255*b+.5)]", "info:"])
    return tuple(int(v) for v in out.split(","))


def near(a, b, tolerance=3):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def test():
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    shot = ARTIFACTS / "screenshot.png"
    with Desktop() as d:
        d.spawn(["display", "-title", "beneath", "-geometry", "+1300+0", "-size", "600x700", "xc:#3366cc"])
        wait_for(lambda: '"beneath"' in d.run(["xwininfo", "-root", "-tree"]), "the window beneath")
        with Program(d) as p:
            wins = p.started()
            p.wait_event("first-paint", "main")
            p.wait_event("first-paint", "overlay")
            main_id, overlay_id = wins["main"]["xid"], wins["overlay"]["xid"]
            wait_for(lambda: d.geometry(main_id)[5] == "IsViewable", "the main window to show")
            wait_for(lambda: d.geometry(overlay_id)[:2] == (1516, 24), "the overlay in place")
            time.sleep(1.5)  # let both pages settle
            mx, my, mw, mh, _, _ = d.geometry(main_id)

            def deviation():
                d.run(["import", "-window", "root", str(shot)])
                return float(d.run(["convert", str(shot), "-crop", f"{mw}x{mh}+{mx}+{my}", "+repage", "-format",
                                    "%[fx:standard_deviation]", "info:"]))
            # On a loaded machine the compositor may show the painted page a while after the paint.
            try:
                stats = wait_for(lambda: (lambda v: v if v > 0.005 else None)(deviation()),
                                 "the main window's page on the screen", timeout=15, step=0.5)
            except Failure:
                stats = deviation()
            check(shot.exists(), f"screenshot at {shot}")
            check(stats > 0.005, f"the main window shows a page with content (deviation {stats})")
            points = [(5, mh - 5), (mw // 2, mh - 5), (mw - 5, 5)]

            def colours():
                """(point, the page's colour there, the screen's) for every point, from a fresh screenshot."""
                want = [p.eval("main", PAGE_COLOUR % pt) or [255, 255, 255] for pt in points]
                d.run(["import", "-window", "root", str(shot)])
                return [(pt, w, pixel(d, shot, mx + pt[0], my + pt[1])) for pt, w in zip(points, want)]
            # The page may still lay itself out (its data arrives after the first paint).
            try:
                seen = wait_for(lambda: (lambda c: c if all(near(h, w) for _, w, h in c) else None)(colours()),
                                "the screen to show the page's colours", timeout=15, step=0.5)
            except Failure:
                seen = colours()
            for (px, py), want, have in seen:
                check(near(have, want), f"main window pixel ({px}, {py}) is the page's colour {want} (got {have})")

            ox, oy, ow, oh, _, _ = d.geometry(overlay_id)
            clear = p.eval("overlay", PAGE_COLOUR % (ow // 2, oh - 10))
            if clear is None:
                have = pixel(d, shot, ox + ow // 2, oy + oh - 10)
                check(near(have, BENEATH), f"the overlay is transparent over the window beneath (got {have})")
            else:
                print("note: the overlay page paints its bottom; transparency not sampled", clear)


if __name__ == "__main__":
    main(test)
