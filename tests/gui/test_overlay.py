#!/usr/bin/env python3
"""The overlay page in the real program against the stand-in server: calls of other
members as alert toasts, "On my way" clicked with xdotool, voice lines, the outcome of
key presses, the demo, and the window's shape on a screen without a compositor.

One case per run: test_overlay.py feed | feedback | demo | uncomposited."""
import json
import re
import sys
import time

from overlay_support import (WATCH_ALERTS, api, cards, click, differing_pixels, element_point, feed_members, pixel,
                             screenshot, sign_in, wait_cards)
from support import ARTIFACTS, Desktop, Program, StandIn, check, main, need_tools, wait_for
from test_alert_key import AlertLog
from test_click_through import Recorder

KEY = "ctrl+alt+q"
OVERLAY = (1516, 24, 380, 640)


def started(d, p):
    wins = p.started()
    overlay = wins["overlay"]["xid"]
    wait_for(lambda: d.geometry(overlay)[:2] == OVERLAY[:2], "the overlay in place")
    return overlay


def presses_after_click(beneath, d, x, y, settle=0.7):
    before = beneath.presses
    click(d, x, y)
    time.sleep(settle)
    return beneath.presses - before


def classes(cs):
    return [c["cls"] for c in cs]


def feed():
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    with StandIn() as s, Desktop(wm=False) as d:
        beneath = Recorder(d, "600x700+1300+0")
        wait_for(lambda: "beneath" in d.run(["xwininfo", "-root", "-tree"]), "the window beneath")
        boris, chloe = s.session("m-boris"), s.session("m-chloe")
        with Program(d) as p:
            overlay = started(d, p)
            sign_in(p, s.url, boris, reload=False)
            check(feed_members(s, 1) == ["m-boris"], "the overlay follows the main page's sign-in onto the live feed")
            p.eval("overlay", WATCH_ALERTS)
            probe = (OVERLAY[0] + 190, OVERLAY[1] + 400)
            check(presses_after_click(beneath, d, *probe) == 1, "with no card the overlay lets clicks through")

            call = api(s, chloe, "POST", "/api/zelk")
            arrived = s.requests(path="/api/zelk", method="POST")[-1]["time"]
            shown = wait_cards(p, lambda cs: any(c["call"] == call["id"] for c in cs), "the alert toast")
            seen = p.eval("overlay", "return window.__alertSeen")[call["id"]]
            # Timing is the benchmark's (bench/overlay_toast.py); a loaded test machine only reports it.
            print(f"note: the alert toast showed {seen - arrived:.0f} ms after the call reached the server", flush=True)
            card = next(c for c in shown if c["call"] == call["id"])
            check(card["cls"] == "toast alert" and card["text"].startswith("Chloé needs help")
                  and card["text"].endswith("On my wayDismiss"), f"the card names the member and has both buttons ({card})")
            time.sleep(0.5)  # the card has grown in
            shot = ARTIFACTS / "overlay-alert.png"
            inside = (OVERLAY[0] + 190, OVERLAY[1] + 4 + int(card["rect"][3]) // 2)
            wait_for(lambda: pixel(d, screenshot(d, shot), *inside) != (255, 255, 255),
                     "the card to be painted over the window beneath", timeout=10)
            check(True, f"the screen shows the alert toast, screenshot kept at {shot}")

            name = element_point(p, d, overlay, ".toast.alert .toast-requester")
            check(presses_after_click(beneath, d, *name) == 0, "while it shows an alert toast the overlay takes clicks")

            s.control("DELETE", "/__test/requests")
            click(d, *element_point(p, d, overlay, ".toast.alert .go"))
            posts = s.requests(path=f"/api/zelk/{call['id']}/respond", method="POST", count=1, timeout_ms=10000)
            check(len(posts) == 1 and posts[0]["headers"].get("authorization") == f"Bearer {boris}",
                  "a click on \"On my way\" sends respond with the member's token")
            wait_cards(p, lambda cs: not cs, "the alert toast to go")
            state = s.control("GET", "/__test/state")
            server_call = next(c for c in state["calls"] if c["id"] == call["id"])
            check([r["member"]["id"] for r in server_call["responses"]] == ["m-boris"], "the server has the answer")
            wait_for(lambda: presses_after_click(beneath, d, *probe, settle=0.3) == 1,
                     "clicks to pass through again once no alert toast is left", timeout=5)
            check(True, "the window is click-through again once no alert toast is left")

            api(s, chloe, "POST", f"/api/zelk/{call['id']}/message", {"text": "Two at the gate", "lang": "en"})
            voice = wait_cards(p, lambda cs: any(c["cls"] == "toast voice" for c in cs), "the voice toast")
            check([c["text"] for c in voice] == ["🎙 Chloé says:Two at the gate"], f"the voice toast shows the line ({voice})")
            check(presses_after_click(beneath, d, *probe) == 1, "a voice toast leaves the window click-through")


REFUSALS = [
    # scripted reply, reason text on the card
    ({"status": 429, "body": {"error": "slow down", "retryAfter": 12}},
     "You have to wait 12 s before sending another alert."),
    ({"status": 403, "body": {"error": "no access"}},
     "The server rejected the alert: your account has no access. Open VORN ZELK to see why."),
    ({"status": 401, "body": {"error": "invalid token"}}, "Your session has expired. Open VORN ZELK and sign in again."),
    ({"status": 500}, "The server had a problem and did not accept the alert. Press the key again."),
]


def feedback():
    with StandIn() as s, Desktop(wm=False) as d:
        log = AlertLog(d)
        boris = s.session("m-boris")
        with Program(d) as p:
            started(d, p)
            wait_for(lambda: any("shortcut registered" in l for l in log.lines()), "the alert key's registration")
            sign_in(p, s.url, boris)
            wait_for(lambda: any("session set" in l for l in log.lines()), "the sign-in handed to the native side")
            feed_members(s, 1)

            d.run(["xdotool", "key", KEY])
            shown = wait_cards(p, lambda cs: "toast feedback ok" in classes(cs), "the \"Alert sent\" toast")
            ok = next(c for c in shown if c["cls"] == "toast feedback ok")
            check(ok["text"] == "Alert sent", f"a sent alert shows \"Alert sent\" ({ok})")
            audio = p.eval("overlay", "if (typeof AudioContext !== 'function') return 'no AudioContext';"
                                      "const c = new AudioContext(); const state = c.state; await c.close(); return state")
            check(audio in ("running", "suspended"), f"the overlay's web view can play the toast's tone ({audio})")
            wait_cards(p, lambda cs: "toast alert" in classes(cs), "the member's own call as an alert toast")
            # The member's own call stays open; the refusals below are scripted ahead of the real handler.
            for n, (reply, text) in enumerate(REFUSALS):
                s.control("POST", "/__test/script", {"method": "POST", "path": "/api/zelk", "replies": [reply]})
                d.run(["xdotool", "key", KEY])
                shown = wait_cards(p, lambda cs: classes(cs).count("toast feedback error") == n + 1,
                                   f"the failure toast of refusal {reply['status']}")
                failed = [c for c in shown if c["cls"] == "toast feedback error"][-1]
                check(failed["text"] == "Alert NOT sent" + text,
                      f"a refusal with {reply['status']} shows \"Alert NOT sent\" and its reason ({failed['text']})")


def demo_alert(p, sent):
    """What the main page's demo buttons send to the overlay."""
    p.eval("main", "await window.__shell.invoke('event.emit_to', {target: {kind: 'window', label: 'overlay'}, "
                   f"event: 'demo-alert', payload: {{sent: {json.dumps(sent)}}}}}); return null")


def demo():
    with Desktop(wm=False) as d:
        log = AlertLog(d)
        with Program(d) as p:
            overlay = started(d, p)
            wait_for(lambda: any("shortcut registered" in l for l in log.lines()), "the alert key's registration")
            # The page subscribes once its script has run, which may be after the load event:
            # an example (no send) is repeated until it shows, which is harmless (one demo card).
            wait_for(lambda: demo_alert(p, False) or cards(p), "the overlay to show an example demo call")
            click(d, *element_point(p, d, overlay, ".toast.alert.demo .dismiss"))
            wait_cards(p, lambda cs: not cs, "the example to be dismissed")
            # The main page's red button in demo mode.
            p.eval("main", "localStorage.setItem('zelk_demo', '1'); document.getElementById('sendAlert').click(); "
                           "return null")
            shown = wait_cards(p, lambda cs: classes(cs) == ["toast feedback ok demo", "toast alert demo"],
                               "the red button's demo: the \"Alert sent\" card and then the demo call")
            check(shown[0]["text"] == "DEMOAlert sent (DEMO: nothing was sent)", f"the demo feedback card ({shown[0]})")
            check(shown[1]["text"].startswith("DEMOExample pilot needs help") and
                  "Two fighters are attacking me near Tavessa" in shown[1]["text"], f"the demo call ({shown[1]})")
            click(d, *element_point(p, d, overlay, ".toast.alert.demo .go"))
            answered = wait_cards(p, lambda cs: "toast alert demo" not in classes(cs) and
                                  any("pilot would now know" in c["text"] for c in cs), "the demo's answer")
            check(answered[-1]["text"] == "DEMODemo: in real use, the pilot would now know you're on your way.",
                  f"\"On my way\" on the demo call shows the demo's answer ({answered[-1]})")

            # A press in demo mode: the native side has no sign-in, and the overlay shows the demo.
            wait_cards(p, lambda cs: not cs, "the demo cards to go", timeout=20)
            d.run(["xdotool", "key", KEY])
            shown = wait_cards(p, lambda cs: classes(cs) == ["toast feedback ok demo", "toast alert demo"],
                               "a press in demo mode to show the demo")
            check("Alert NOT sent" not in json.dumps(shown), "no failure is shown for a press in demo mode")


def uncomposited():
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    region = "{2}x{3}+{0}+{1}".format(*OVERLAY)
    with StandIn() as s, Desktop(wm=False, compositor=False) as d:
        d.spawn(["display", "-title", "beneath", "-geometry", "+1300+0", "-size", "600x700", "gradient:#3366cc-#cc6633"])
        wait_for(lambda: '"beneath"' in d.run(["xwininfo", "-root", "-tree"]), "the window beneath")
        time.sleep(0.5)
        before = screenshot(d, ARTIFACTS / "uncomposited-before.png", region)
        boris, chloe = s.session("m-boris"), s.session("m-chloe")
        with Program(d) as p:
            overlay = started(d, p)
            check(d.geometry(overlay)[5] == "IsViewable", "the overlay is mapped in the corner")
            sign_in(p, s.url, boris, reload=False)
            feed_members(s, 1)  # the page runs and has drawn its empty column
            time.sleep(0.5)
            empty = screenshot(d, ARTIFACTS / "uncomposited-empty.png", region)
            check(differing_pixels(d, before, empty) == 0,
                  "with no card the screen's top right corner shows what lies under the overlay")

            call = api(s, chloe, "POST", "/api/zelk")
            shown = wait_cards(p, lambda cs: any(c["call"] == call["id"] for c in cs), "the alert toast")
            x, y, w, h = [round(v) for v in shown[0]["rect"]]
            crop = lambda src, geometry, name: d.run(["convert", str(src), "-crop", geometry, "+repage",
                                                      str(d.tmp / name)]) or d.tmp / name
            inside = f"{w - 4}x{h - 4}+{x + 2}+{y + 2}"
            after = ARTIFACTS / "uncomposited-alert.png"

            def card_drawn():
                screenshot(d, after, region)
                changed = differing_pixels(d, crop(before, inside, "i0.png"), crop(after, inside, "i1.png"))
                # The web view paints the card a moment after the window is cut to it.
                return changed > 0.9 * (w - 4) * (h - 4) and pixel(d, after, x + 12, y + 12) != (0, 0, 0) and changed
            changed = wait_for(card_drawn, "the card to be drawn", timeout=10)
            check(True, f"the card's rectangle is drawn ({changed} of {(w - 4) * (h - 4)} pixels changed)")
            below = f"{OVERLAY[2]}x{OVERLAY[3] - (y + h + 1)}+0+{y + h + 1}"
            check(differing_pixels(d, crop(before, below, "b0.png"), crop(after, below, "b1.png")) == 0,
                  "below the card the corner still shows what lies under the overlay")
            check(shape_extents(d, overlay) == f"{w}x{h}+{x}+{y}", "the window's shape is the card's rectangle")

            # A compositor that starts later is followed, and so is one that stops.
            compositor = d.spawn(["xcompmgr", "-n"])
            wait_for(lambda: shape_extents(d, overlay) is None, "the shape to go when a compositor starts", timeout=10)
            check(True, "with a compositor the overlay is drawn whole")
            compositor.terminate()
            compositor.wait()
            wait_for(lambda: shape_extents(d, overlay) == f"{w}x{h}+{x}+{y}",
                     "the shape to come back when the compositor stops", timeout=10)
            check(True, "when the compositor stops the overlay is cut to its card again")

            click(d, *element_point(p, d, overlay, ".toast.alert .dismiss"))
            wait_for(lambda: differing_pixels(d, before, screenshot(d, d.tmp / "gone.png", region)) == 0,
                     "the corner to be clear again with no card", timeout=10)
            check(True, "once the card is gone the corner shows what lies under the overlay again")


def shape_extents(d, xid):
    """The window's bounding shape as "WxH+X+Y", or None when it has none."""
    out = d.run(["xwininfo", "-shape", "-id", str(xid)])
    m = re.search(r"Window shape extents:\s+(\S+)", out)
    return m.group(1) if m else None


CASES = {"feed": feed, "feedback": feedback, "demo": demo, "uncomposited": uncomposited}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print(f"usage: {sys.argv[0]} {'|'.join(CASES)}", file=sys.stderr)
        sys.exit(2)
    need_tools("node", "xev", "import", "compare", "convert", "display")
    main(CASES[sys.argv[1]])
