"""Helpers of the overlay's GUI tests: signing a copy of the program in, raising calls
as another member at the stand-in server, reading the overlay's cards, and clicking
them with xdotool."""
import json
import subprocess
import urllib.request

from support import Failure, check, wait_for

# The cards as the page shows them: class, text, call id and rectangle in the window.
CARDS = """
  return [...document.querySelectorAll('#toasts > .toast')].map((c) => {
    const r = c.getBoundingClientRect();
    return {cls: c.className, text: c.textContent, call: c.dataset.callId || null,
            rect: [r.left, r.top, r.width, r.height]};
  });
"""

# When each alert card first appeared, on the page's clock (ms since 1970, fractional).
WATCH_ALERTS = """
  if (!window.__alertSeen) {
    window.__alertSeen = {};
    const column = document.getElementById('toasts');
    const note = () => {
      const t = performance.timeOrigin + performance.now();
      for (const c of column.querySelectorAll('.toast.alert[data-call-id]'))
        if (!(c.dataset.callId in window.__alertSeen)) window.__alertSeen[c.dataset.callId] = t;
    };
    new MutationObserver(note).observe(column, {childList: true});
  }
  return null;
"""


def sign_in(p, url, token, reload=True):
    """Stores the sign-in in the copy's main page, as its settings would. With reload the
    main page starts again, so it hands the sign-in to the native side."""
    p.eval("main", f"localStorage.setItem('zelk_server_url', {json.dumps(url)}); "
                   f"localStorage.setItem('zelk_token', {json.dumps(token)}); return null")
    if reload:
        loaded = len(p.events)
        p.eval("main", "location.reload(); return null")
        wait_for(lambda: any(e["event"] == "loaded" and e.get("label") == "main" for e in p.events[loaded:]),
                 "the main page to load again")


def feed_members(s, count, timeout_ms=15000):
    """The members of the open feed sockets, once there are exactly `count`."""
    return sorted(c["member"] for c in s.control("GET", "/__test/feed", query={"count": count, "timeoutMs": timeout_ms}))


def api(s, token, method, path, body=None):
    """A call of the server API as a member (the way another member's program makes it)."""
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(s.url + path, data=data, method=method,
                                 headers={"Content-Type": "application/json", "Authorization": f"Bearer {token}"})
    with urllib.request.urlopen(req, timeout=30) as r:
        return json.loads(r.read() or b"null")


def cards(p, label="overlay"):
    return p.eval(label, CARDS)


def wait_cards(p, pred, what, label="overlay", timeout=20):
    """The cards once `pred` holds for them (an empty list included)."""
    def ready():
        shown = cards(p, label)
        return (shown,) if pred(shown) else None
    return wait_for(ready, what, timeout)[0]


def element_point(p, d, overlay_xid, selector, label="overlay"):
    """The screen point in the middle of the page element."""
    rect = p.eval(label, f"const e = document.querySelector({json.dumps(selector)}); if (!e) return null; "
                         "const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]")
    if rect is None:
        raise Failure(f"no {selector} in the {label} page")
    x, y = d.geometry(overlay_xid)[:2]
    return int(x + rect[0] + rect[2] / 2), int(y + rect[1] + rect[3] / 2)


def click(d, x, y):
    d.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])


def screenshot(d, path, geometry=None):
    """The root window (or a part of it, "WxH+X+Y") as a PNG file."""
    argv = ["import", "-window", "root"]
    if geometry:
        argv += ["-crop", geometry, "+repage"]
    d.run(argv + [str(path)])
    return path


def differing_pixels(d, a, b):
    """How many pixels differ between two pictures of one size."""
    r = subprocess.run(["compare", "-metric", "AE", str(a), str(b), "null:"], env=d.env, capture_output=True,
                       text=True, timeout=30)
    if r.returncode not in (0, 1):
        raise Failure(f"compare failed: {r.stderr.strip()}")
    return int(float(r.stderr.split()[0]))


def pixel(d, shot, x, y):
    out = d.run(["convert", str(shot), "-crop", f"1x1+{x}+{y}", "+repage", "-format",
                 "%[fx:int(255*r+.5)],%[fx:int(255*g+.5)],%[fx:int(255*b+.5)]", "info:"])
    return tuple(int(v) for v in out.split(","))

