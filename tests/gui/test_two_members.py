#!/usr/bin/env python3
"""The whole road between two members: two copies of the program under one X server,
each with its own folders and signed in as another member. A held alert key in the
first copy raises a call at the stand-in server; the second copy's overlay shows it;
"On my way" clicked there gives the first copy's overlay its success toast."""
import time

from overlay_support import cards, click, element_point, feed_members, sign_in, wait_cards
from support import Desktop, Program, StandIn, check, main, need_tools, wait_for
from test_alert_key import AlertLog

KEY = "ctrl+alt+q"


def own_folders(d, name):
    home = d.tmp / name
    home.mkdir()
    return {"HOME": str(home), "XDG_CONFIG_HOME": str(home / ".config"), "XDG_CACHE_HOME": str(home / ".cache"),
            "XDG_DATA_HOME": str(home / ".local/share")}


def test():
    with StandIn() as s, Desktop(wm=False) as d:
        boris, chloe = s.session("m-boris"), s.session("m-chloe")
        log = AlertLog(d)
        with Program(d) as first:
            first.started()
            wait_for(lambda: any("shortcut registered: Control+Alt+Q" in l for l in log.lines()),
                     "the first copy's alert key")
            sign_in(first, s.url, boris)
            wait_for(lambda: any("session set" in l for l in log.lines()), "the first copy's sign-in handed over")
            with Program(d, env=own_folders(d, "second")) as second:
                wins = second.started()
                second.wait_stderr(r"instance_mutex_existed=true")
                check(True, "the second copy knows that another copy runs, and runs on")
                sign_in(second, s.url, chloe, reload=False)
                check(feed_members(s, 2) == ["m-boris", "m-chloe"], "both overlays are on the live feed")

                d.run(["xdotool", "keydown", KEY])
                time.sleep(1)
                d.run(["xdotool", "keyup", KEY])
                posts = s.requests(path="/api/zelk", method="POST", count=1, timeout_ms=10000)
                check(len(posts) == 1 and posts[0]["headers"].get("authorization") == f"Bearer {boris}",
                      "the held key in the first copy sent the first member's call to the server")
                call = next(c for c in s.control("GET", "/__test/state")["calls"] if c["requester"]["id"] == "m-boris")

                shown = wait_cards(second, lambda cs: any(c["call"] == call["id"] for c in cs),
                                   "the call in the second copy's overlay")
                check([c["text"] for c in shown if c["cls"] == "toast alert"] == ["Boris needs helpOn my wayDismiss"],
                      "the second copy's overlay shows the first member's call as an alert toast")

                overlay = wins["overlay"]["xid"]
                # Both overlays lie in the same corner, and both take clicks (the first shows its own call).
                d.run(["xdotool", "windowraise", str(overlay)])
                point = element_point(second, d, overlay, ".toast.alert .go")
                click(d, *point)
                answers = s.requests(path=f"/api/zelk/{call['id']}/respond", method="POST", count=1, timeout_ms=10000)
                check(len(answers) == 1 and answers[0]["headers"].get("authorization") == f"Bearer {chloe}",
                      "\"On my way\" in the second copy answered the call as the second member")

                got = wait_cards(first, lambda cs: any(c["cls"] == "toast success" for c in cs),
                                 "the success toast in the first copy's overlay")
                check([c["text"] for c in got if c["cls"] == "toast success"] == ["Chloé is coming to help you"],
                      "the first copy's overlay says that the second member is coming")
                check(not any(c["cls"] == "toast success" for c in cards(second)),
                      "the second copy shows no success toast of its own")


if __name__ == "__main__":
    need_tools("node")
    main(test)
