#!/usr/bin/env python3
"""The alert key end to end: the real program and its main page (which hands over
the stored sign-in and registers "Control+Alt+Q" at load), key presses made with
xdotool while another window has the focus, the stand-in server, and the alert log.

One case per run: test_alert_key.py signed_in | no_session | shortcut | presses."""
import json
import re
import sys
import time

from support import Desktop, Program, StandIn, check, main, need_tools, wait_for

KEY = "ctrl+alt+q"
STAMP = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z"
TEXTS = [
    r"shortcut registered: .+", r"shortcut NOT registered: .*: .+", r"session set \(server https?://\S+\)",
    r"session cleared \(empty token\)", r"session cleared", r"key pressed", r"thread failed \(.+\), sending inline",
    r"page notif(ied|y FAILED): (pressed|released|result)", r"key released",
    r"NOT sent: no session \(not signed in yet\)", r"request sent \(attempt [123]/3\)",
    r"network error \(.+\), (retrying|gave up after 3 attempts)", r"response \d{3} \(alert sent\)",
    r"response \d{3} \(alert already open\)", r"response \d{3} \(server unreachable\), retrying",
    r"response \d{3}, not retried", r"overlay notif(ied|y FAILED): result", r"page received: (pressed|released|sent)",
]
LINE = re.compile(rf"({STAMP}) (-|#[1-9]\d*) ({'|'.join(f'(?:{t})' for t in TEXTS)})")
SENT_KEYS = ["press_id", "ok", "status", "call", "error", "retry_after"]
FEEDBACK_KEYS = ["press_id", "ok", "reason", "retry_after", "status"]


class AlertLog:
    def __init__(self, d):
        self.path = d.home / ".config" / "com.vorn.zelk" / "logs" / "alert-key.log"

    def text(self):
        return self.path.read_text() if self.path.exists() else ""

    def lines(self):
        return self.text().splitlines()

    def press(self, n, lines=None):
        """Texts of press n's lines, in log order."""
        tag = f" #{n} "
        return [l.split(tag, 1)[1] for l in (self.lines() if lines is None else lines) if tag in l]

    def wait_lines(self, since, texts, what, timeout=20):
        """Waits until every text of `texts` appears as a "-" line after line `since`."""
        def done():
            new = [l.split(" - ", 1)[1] for l in self.lines()[since:] if " - " in l]
            return all(t in new for t in texts)
        wait_for(done, what, timeout)

    def check_format(self):
        text = self.text()
        check(text.endswith("\n") and "\r" not in text, "the log's lines end with a single line feed")
        bad = [l for l in text.splitlines() if not LINE.fullmatch(l)]
        check(not bad, f"every log line has the line format and a known text ({bad[:3]})")


def outcome(p, label, command, args):
    body = f"""
      try {{ return [true, await window.__shell.invoke({json.dumps(command)}, {json.dumps(args)})]; }}
      catch (e) {{ return [false, String(e)]; }}"""
    return p.eval(label, body)


LISTEN = """
  window.__got = window.__got || {};
  for (const name of %s) {
    window.__got[name] = [];
    // The key order is the page's: the test control's answers sort object keys.
    const cb = window.__shell.registerCallback((e) => window.__got[name].push({...e.payload, keys: Object.keys(e.payload)}));
    await window.__shell.invoke('event.listen', {event: name, target: {kind: 'any'}, handler: cb});
  }
  return null;
"""


def got(p, label, name, keys=False):
    """The payloads the page received; with keys, each payload's key list in the order it arrived."""
    events = p.eval(label, f"return (window.__got || {{}})[{json.dumps(name)}] || []")
    return [e.pop("keys") if keys else (e.pop("keys"), e)[1] for e in events]


class Run:
    """The program with its main page loaded with the given sign-in, and a focused window of another client."""

    def __init__(self, d, server_url=None, token=None):
        self.d = d
        self.log = AlertLog(d)
        self.p = Program(d)
        self.p.started()
        # The first load's steps finish before the sign-in is stored, so the reload's lines are the last ones.
        self.log.wait_lines(0, ["shortcut registered: Control+Alt+Q"], "the first load's key registration")
        wait_for(lambda: any("session " in l for l in self.log.lines()), "the first load's session line")
        if server_url is not None:
            self.store("zelk_server_url", server_url)
            self.store("zelk_token", token)
            since = len(self.log.lines())
            loaded = len(self.p.events)
            self.p.eval("main", "location.reload(); return null")
            wait_for(lambda: any(e["event"] == "loaded" and e.get("label") == "main" for e in self.p.events[loaded:]),
                     "the main page to load again")
            session = f"session set (server {server_url})" if token else "session cleared (empty token)"
            self.log.wait_lines(since, [session, "shortcut registered: Control+Alt+Q"],
                                "the reloaded page to hand over the sign-in and register the key")
        self.p.eval("main", LISTEN % '["alert-key", "alert-sent"]')
        self.p.eval("overlay", LISTEN % '["alert-feedback"]')
        self.focus_elsewhere()
        self.locks = {"Num_Lock": False, "Caps_Lock": False}

    def store(self, key, value):
        v = "null" if value is None else json.dumps(value)
        self.p.eval("main", f"if ({v} === null) localStorage.removeItem('{key}'); "
                            f"else localStorage.setItem('{key}', {v}); return null")

    def focus_elsewhere(self):
        self.xev_out = self.d.tmp / "xev.txt"
        self.d.spawn(["xev", "-name", "zelk-focus-holder", "-event", "keyboard"], stdout=self.xev_out.open("w"))
        wid = wait_for(lambda: self.d.run(["xdotool", "search", "--name", "zelk-focus-holder"], check_rc=False).split(),
                       "the other window")[0]
        self.d.run(["xdotool", "windowactivate", "--sync", wid])
        focus = self.d.run(["xdotool", "getwindowfocus"]).strip()
        ours = {str(w["xid"]) for w in self.p.windows().values()}
        check(focus == wid and focus not in ours, "another program's window has the focus")

    def xev_keys(self):
        """(state, keysym name) of every key press the other window received."""
        text = self.xev_out.read_text()
        return re.findall(r"KeyPress event.*?\n.*?\n\s+state (0x[0-9a-f]+), keycode \d+ \(keysym 0x[0-9a-f]+, (\w+)\)",
                          text)

    def set_locks(self, num, caps):
        for key, on in (("Num_Lock", num), ("Caps_Lock", caps)):
            if self.locks[key] != on:
                self.d.run(["xdotool", "key", key])
                self.locks[key] = on
        # A plain key into the other window shows the lock modifiers as the X server holds them.
        seen = len(self.xev_keys())
        self.d.run(["xdotool", "key", "x"])
        state = int(wait_for(lambda: self.xev_keys()[seen:] and self.xev_keys()[-1][1] in ("x", "X") and
                             self.xev_keys()[-1][0], "the probe key in the other window"), 16)
        check(bool(state & 0x10) == num and bool(state & 0x02) == caps,
              f"NumLock {'on' if num else 'off'}, CapsLock {'on' if caps else 'off'} (state {state:#x})")

    def hold(self):
        self.d.run(["xdotool", "keydown", KEY])
        time.sleep(1)
        self.d.run(["xdotool", "keyup", KEY])

    def tap(self):
        self.d.run(["xdotool", "key", KEY])

    def wait_press(self, n, expected, timeout=20):
        """Waits until press n has logged every text of `expected` (a multiset); answers its texts."""
        def done():
            have = self.log.press(n)
            return all(have.count(t) >= expected.count(t) for t in set(expected)) and have
        return wait_for(done, f"press {n}'s log lines {expected}", timeout)

    def close(self):
        self.p.stop()


def press_texts(response):
    lines = ["key pressed", "page notified: pressed", "page notified: result", "overlay notified: result",
             "key released", "page notified: released",
             "page received: pressed", "page received: sent", "page received: released"]
    return lines + (["request sent (attempt 1/3)", response] if response else
                    ["NOT sent: no session (not signed in yet)"])


def check_press_order(texts, n):
    """The orders that hold whatever the threads do: each thread writes its own lines in turn."""
    def before(a, b):
        return texts.index(a) < texts.index(b)
    check(texts[0] == "key pressed", f"press {n}: \"key pressed\" comes first")
    first = "request sent (attempt 1/3)" if "request sent (attempt 1/3)" in texts else \
        "NOT sent: no session (not signed in yet)"
    check(before(first, "page notified: result") and before("page notified: result", "overlay notified: result"),
          f"press {n}: the request, then the result to the page, then to the overlay")
    check(before("key released", "page notified: released"), f"press {n}: the release, then its notice")


def check_payloads(r, n, sent, feedback):
    sent_all = [e for e in got(r.p, "main", "alert-sent") if e["press_id"] == n]
    keys = [e for e in got(r.p, "main", "alert-key") if e["press_id"] == n]
    fb = [e for e in got(r.p, "overlay", "alert-feedback") if e["press_id"] == n]
    order = {name: [k for k, e in zip(got(r.p, label, name, keys=True), got(r.p, label, name)) if e["press_id"] == n]
             for label, name in (("main", "alert-sent"), ("overlay", "alert-feedback"), ("main", "alert-key"))}
    check(keys == [{"press_id": n, "state": "pressed"}, {"press_id": n, "state": "released"}],
          f"press {n}: the main page got \"alert-key\" pressed, then released")
    check(len(sent_all) == 1 and order["alert-sent"] == [SENT_KEYS],
          f"press {n}: one \"alert-sent\" with every key in order ({order['alert-sent']})")
    check(len(fb) == 1 and order["alert-feedback"] == [FEEDBACK_KEYS],
          f"press {n}: one \"alert-feedback\" with every key in order ({order['alert-feedback']})")
    check(order["alert-key"] == [["press_id", "state"]] * 2, f"press {n}: \"alert-key\" keys in order")
    check({k: v for k, v in sent_all[0].items() if k != "call"} == sent, f"press {n}: \"alert-sent\" {sent_all[0]}")
    check(fb[0] == feedback, f"press {n}: the overlay's \"alert-feedback\" {fb[0]}")
    return sent_all[0]


LOCK_STATES = [(False, False), (True, False), (False, True), (True, True)]


def token_nowhere(r, token):
    """Not in any file of the test's home and runtime folder, any event or any output. The page's local
    storage keeps it by design (as UTF-16): finding it there shows the search would see it."""
    forms = [token.encode(), token.encode("utf-16-le")]
    found, stored = [], False
    for f in r.d.tmp.rglob("*"):
        if not f.is_file():
            continue
        data = f.read_bytes()
        if "localstorage" in str(f.relative_to(r.d.tmp)).lower():
            stored = stored or any(t in data for t in forms)
        elif any(t in data for t in forms):
            found.append(str(f.relative_to(r.d.tmp)))
    check(stored, "the token is in the web view's local storage, and only there")
    check(not found, f"the token is in no other file ({found})")
    payloads = json.dumps([got(r.p, "main", "alert-key"), got(r.p, "main", "alert-sent"),
                           got(r.p, "overlay", "alert-feedback"), r.p.events])
    check(token not in payloads, "the token is in no event payload")
    check(not any(token in l for l in r.p.stderr_lines), "the token is not on standard error")


def signed_in():
    with StandIn() as s, Desktop() as d:
        token = s.session("m-boris")
        r = Run(d, s.url, token)
        try:
            for n, (num, caps) in enumerate(LOCK_STATES, start=1):
                r.set_locks(num, caps)
                r.hold()
                response = "response 201 (alert sent)" if n == 1 else "response 200 (alert already open)"
                expected = press_texts(response)
                texts = r.wait_press(n, expected)
                posts = s.requests(path="/api/zelk", method="POST", count=n, timeout_ms=10000)
                check(sorted(r.log.press(n)) == sorted(expected),
                      f"press {n} (NumLock {num}, CapsLock {caps}): one press, one release, one request, three acks")
                check_press_order(texts, n)
                check(len(posts) == n, f"press {n}: exactly one POST /api/zelk at the server")
                h = posts[-1]["headers"]
                check(h.get("authorization") == f"Bearer {token}", "the request carries the member's bearer token")
                check(h.get("content-type") == "application/json", "the request says application/json")
                check(posts[-1]["body"] == "" and h.get("content-length", "0") == "0" and
                      "transfer-encoding" not in h, "the request has an empty body")
                released = next(l for l in r.log.lines() if l.endswith(f" #{n} key released"))[:24]
                arrival = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(posts[-1]["time"] / 1000)) + \
                    f".{int(posts[-1]['time'] % 1000):03}Z"
                check(arrival < released, f"press {n}: the request arrived while the key was held ({arrival} < {released})")
                status = 201 if n == 1 else 200
                sent = check_payloads(r, n, {"press_id": n, "ok": True, "status": status, "error": None,
                                             "retry_after": None},
                                      {"press_id": n, "ok": True, "reason": None, "retry_after": None, "status": status})
                check(isinstance(sent["call"], dict) and sent["call"]["requester"]["id"] == "m-boris",
                      f"press {n}: \"alert-sent\" carries the member's call")
            check(not any(k == "q" or k == "Q" for _, k in r.xev_keys()), "the other window never got the alert key")
            r.log.check_format()
            token_nowhere(r, token)
            # The overlay lists the calls (GET) at each feed connection; the alert requests are the POSTs.
            check(len(s.requests(path="/api/zelk", method="POST")) == len(LOCK_STATES), "no further request came later")
        finally:
            r.close()


def no_session():
    with StandIn() as s, Desktop() as d:
        r = Run(d, s.url, None)
        try:
            for n, (num, caps) in enumerate(LOCK_STATES, start=1):
                r.set_locks(num, caps)
                r.hold()
                expected = press_texts(None)
                texts = r.wait_press(n, expected)
                check(sorted(r.log.press(n)) == sorted(expected),
                      f"press {n} (NumLock {num}, CapsLock {caps}): \"NOT sent: no session (not signed in yet)\"")
                check_press_order(texts, n)
                check_payloads(r, n, {"press_id": n, "ok": False, "status": None, "error": "no_session",
                                      "retry_after": None},
                               {"press_id": n, "ok": False, "reason": "session", "retry_after": None, "status": None})
            check(s.requests() == [], "no request reached the server")
            r.log.check_format()
        finally:
            r.close()


def shortcut():
    with Desktop() as d:
        r = Run(d)
        try:
            for text in ["Control+Nope", "Control+Alt", "Control++Q", "Hyper+Q", ""]:
                since = len(r.log.lines())
                ok, error = outcome(r.p, "main", "alert_set_shortcut", {"shortcut": text})
                check(not ok and error, f"the shortcut {text!r} is refused with the service's text ({error})")
                line = f" - shortcut NOT registered: {text}: {error}"
                wait_for(lambda: r.log.lines()[since:], "the refusal's log line")
                check([l[24:] for l in r.log.lines()[since:]] == [line], f"the refusal is logged:{line}")

            seen = len(r.xev_keys())
            r.tap()
            wait_for(lambda: any(k in ("q", "Q") for _, k in r.xev_keys()[seen:]),
                     "the press to reach the focused window, with no key registered")

            since = len(r.log.lines())
            for _ in range(2):
                check(outcome(r.p, "main", "alert_set_shortcut", {"shortcut": "Control+Alt+Q"}) == [True, None],
                      "registering Control+Alt+Q answers null")
            r.log.wait_lines(since, ["shortcut registered: Control+Alt+Q"], "the registrations")
            check([l.split(" ", 1)[1] for l in r.log.lines()[since:]] == ["- shortcut registered: Control+Alt+Q"] * 2,
                  "both registrations are logged and nothing else was (the earlier press logged nothing)")

            seen = len(r.xev_keys())
            r.tap()
            expected = press_texts(None)
            r.wait_press(1, expected)
            check(sorted(r.log.press(1)) == sorted(expected), "after registering twice, a press is handled once")
            pressed = [l for l in r.log.lines() if l.endswith(" key pressed")]
            check(len(pressed) == 1 and " #1 " in pressed[0], "the press without a key was never counted")
            check(not any(k in ("q", "Q") for _, k in r.xev_keys()[seen:]), "a registered key is taken from the focused window")
            r.log.check_format()
        finally:
            r.close()


def presses():
    with StandIn() as s, Desktop() as d:
        token = s.session("m-boris")
        r = Run(d, s.url, token)
        try:
            r.tap()
            time.sleep(1)  # the second press a second after the first
            r.tap()
            for n in (1, 2):
                response = "response 201 (alert sent)" if n == 1 else "response 200 (alert already open)"
                expected = press_texts(response)
                r.wait_press(n, expected)
                check(sorted(r.log.press(n)) == sorted(expected), f"press {n} has its own complete outcome")
            first = check_payloads(r, 1, {"press_id": 1, "ok": True, "status": 201, "error": None, "retry_after": None},
                                   {"press_id": 1, "ok": True, "reason": None, "retry_after": None, "status": 201})
            second = check_payloads(r, 2, {"press_id": 2, "ok": True, "status": 200, "error": None, "retry_after": None},
                                    {"press_id": 2, "ok": True, "reason": None, "retry_after": None, "status": 200})
            check(first["call"]["id"] == second["call"]["id"], "the second press gets the member's open call")
            check(len(s.requests(path="/api/zelk", method="POST", count=2, timeout_ms=10000)) == 2, "two requests")

            # Twenty presses in two seconds, ten a second.
            r.d.run(["xdotool", "key", "--delay", "100", *[KEY] * 20])
            posts = s.requests(path="/api/zelk", method="POST", count=22, timeout_ms=20000)
            check(len(posts) == 22, "each of the twenty presses sent its own request")
            burst = range(3, 23)
            per_press = ["key pressed", "page notified: pressed", "request sent (attempt 1/3)",
                         "response 200 (alert already open)", "page notified: result", "overlay notified: result",
                         "page received: pressed", "page received: sent"]
            for n in burst:
                r.wait_press(n, per_press)
            releases = lambda: [l for l in r.log.lines() if l.endswith((" key released", " page received: released"))]
            wait_for(lambda: len(releases()) == 2 * 22, "every release and its ack")
            lines = r.log.lines()
            for n in burst:
                texts = [t for t in r.log.press(n, lines) if "released" not in t]
                check(sorted(texts) == sorted(per_press), f"press {n}: one complete outcome")
            ids = [int(l.split(" #")[1].split(" ")[0]) for l in lines if l.endswith(" key released")]
            check(len(ids) == 22 and ids == sorted(ids) and ids[-1] == 22,
                  "a release per press, each with the latest press number")
            sent = {e["press_id"] for e in got(r.p, "main", "alert-sent")}
            feedback = {e["press_id"] for e in got(r.p, "overlay", "alert-feedback")}
            check(sent == feedback == set(range(1, 23)), "every press's outcome reached both pages")
            r.log.check_format()
            token_nowhere(r, token)
            check(len(s.requests(path="/api/zelk", method="POST")) == 22, "no further request came later")
        finally:
            r.close()


CASES = {"signed_in": signed_in, "no_session": no_session, "shortcut": shortcut, "presses": presses}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print(f"usage: {sys.argv[0]} {'|'.join(CASES)}", file=sys.stderr)
        sys.exit(2)
    need_tools("xev", "node")
    main(CASES[sys.argv[1]])
