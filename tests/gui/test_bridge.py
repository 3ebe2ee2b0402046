#!/usr/bin/env python3
"""The page bridge from real pages: command answers and errors, the shell's own
commands, events by window, the permission check for other origins, the opener's
address scope, the page files of the private origin, calls from frames other than
the top one, and calls nested too deeply."""
import http.server
import json
import os
import threading
from pathlib import Path

from support import Desktop, Program, check, main, wait_for

WEB_DIST = Path(__file__).resolve().parents[2] / "web" / "dist"


def outcome(p, label, command, args):
    """[true, value] or [false, error] of one call from the page."""
    body = f"""
      try {{ return [true, await window.__shell.invoke({json.dumps(command)}, {json.dumps(args)})]; }}
      catch (e) {{ return [false, e]; }}"""
    return p.eval(label, body)


def commands(p):
    check(outcome(p, "main", "get_start_minimized", {}) == [True, False], "a command answers its JSON value")
    check(outcome(p, "main", "set_start_minimized", {"value": True}) == [True, None], "a setter answers null")
    check(outcome(p, "overlay", "get_start_minimized", {}) == [True, True], "the overlay may call the program's commands")
    check(outcome(p, "main", "set_start_minimized", {}) ==
          [False, "invalid args `value` for command `set_start_minimized`: "
                  "command set_start_minimized missing required key value"], "an error rejects with its text")
    check(outcome(p, "main", "nope", {}) == [False, "Command nope not found"], "an unknown command rejects with its text")
    check(outcome(p, "main", "window.set_title", {}) == [False, "Command window.set_title not allowed by ACL"],
          "a shell command outside the grants is refused")
    check(outcome(p, "overlay", "app.version", {}) == [True, "1.0.0"], "app.version answers the version")
    many = p.eval("main", "return await Promise.all([...Array(50).keys()].map(i => "
                          "window.__shell.invoke(i % 2 ? 'app.version' : 'get_start_minimized', {})))")
    check(many == ["1.0.0" if i % 2 else True for i in range(50)], "overlapping calls each get their own answer")


LISTEN = """
  window.__got = window.__got || {};
  const name = %s;
  window.__got[name] = [];
  const cb = window.__shell.registerCallback((e) => window.__got[name].push(e));
  return await window.__shell.invoke('event.listen', {event: name, target: {kind: 'any'}, handler: cb});
"""


def got(p, label, name):
    return p.eval(label, f"return (window.__got || {{}})[{json.dumps(name)}] || []")


def events(p):
    main_id = p.eval("main", LISTEN % '"probe"')
    overlay_id = p.eval("overlay", LISTEN % '"probe"')
    check(isinstance(main_id, int) and isinstance(overlay_id, int) and main_id != overlay_id,
          "event.listen answers a listener id")
    check(p.request("emit", label="main", event="probe", payload={"n": 1})["ok"], "a native emit to main")
    wait_for(lambda: got(p, "main", "probe"), "the event in the main page")
    check(got(p, "main", "probe") == [{"event": "probe", "id": main_id, "payload": {"n": 1}}],
          "the main page gets {event, id, payload}")
    check(got(p, "overlay", "probe") == [], "the overlay does not get an event for main")

    r = outcome(p, "main", "event.emit_to", {"target": {"kind": "window", "label": "overlay"}, "event": "probe",
                                             "payload": {"n": 2}})
    check(r == [True, None], "event.emit_to answers null")
    wait_for(lambda: got(p, "overlay", "probe"), "the event in the overlay")
    check([e["payload"] for e in got(p, "overlay", "probe")] == [{"n": 2}], "emit_to overlay reaches the overlay")
    check(len(got(p, "main", "probe")) == 1, "emit_to overlay does not reach main")

    check(outcome(p, "overlay", "event.emit", {"event": "probe", "payload": 3}) == [True, None], "event.emit to all")
    wait_for(lambda: len(got(p, "main", "probe")) == 2 and len(got(p, "overlay", "probe")) == 2, "the event in both")
    r = outcome(p, "main", "event.unlisten", {"event": "probe", "eventId": main_id})
    check(r == [True, None], "event.unlisten answers null")
    p.request("emit", label=None, event="probe", payload=4)
    wait_for(lambda: len(got(p, "overlay", "probe")) == 3, "the event in the overlay")
    check(len(got(p, "main", "probe")) == 2, "an unlistened page gets no more events")
    check(outcome(p, "main", "event.listen", {"event": "bad name!", "handler": 1})[0] is False,
          "an event name with other characters is refused")


def opener(p):
    for url in ["file:///etc/passwd", "ftp://example.org/", "javascript:alert(1)", "HTTPS://example.org"]:
        check(outcome(p, "main", "opener.open_url", {"url": url}) == [False, f"Not allowed to open url {url}"],
              f"open_url refuses {url}")


class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"<!doctype html><title>elsewhere</title><p>a page of another origin</p>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def other_origin(p):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    remote = f"http://127.0.0.1:{server.server_address[1]}/"
    try:
        p.eval("main", f"location.href = {json.dumps(remote + 'away')}; return null")
        p.eval("main", f"window.open({json.dumps(remote)}); return null")
        import time
        time.sleep(1.0)
        check(p.eval("main", "return location.origin") == "app://localhost", "the view refuses to navigate away")

        loaded = len(p.events)
        p.request("load", label="main", url=remote)
        wait_for(lambda: any(e["event"] == "loaded" and e.get("uri") == remote for e in p.events[loaded:]),
                 "the remote page")
        for command, args in [("event.listen", {"event": "probe", "handler": 1}), ("event.emit", {"event": "probe"}),
                              ("app.version", {}), ("opener.open_url", {"url": "https://example.org/"}),
                              ("get_start_minimized", {}), ("set_overlay_interactive", {"interactive": True})]:
            check(outcome(p, "main", command, args) == [False, f"Command {command} not allowed by ACL"],
                  f"a page of another origin is refused {command}")
        loaded = len(p.events)
        p.request("load", label="main", url="app://localhost/index.html")
        wait_for(lambda: any(e["event"] == "loaded" for e in p.events[loaded:]), "the main page again")
        check(outcome(p, "main", "app.version", {}) == [True, "1.0.0"], "back on the app origin, calls work again")
    finally:
        server.shutdown()


def pages(p):
    plain = (WEB_DIST / "overlay.html").read_bytes()
    r = p.eval("main", """
      const a = await fetch('/overlay.html');
      const b = await fetch('/no/such/page');
      const i = await fetch('/index.html');
      return [a.headers.get('content-type'), (await a.text()).length, await b.text() === await i.text()]""")
    check(r[0].startswith("text/html"), f"an HTML file has an HTML content type ({r[0]})")
    check(r[1] == len(plain.decode()), "a page file arrives decompressed, as built")
    check(r[2], "an unknown path gets /index.html")
    scripts = [f for f in os.listdir(WEB_DIST / "assets") if f.endswith(".js")]
    kind = p.eval("main", f"return (await fetch('/assets/{scripts[0]}')).headers.get('content-type')")
    check(kind.startswith("text/javascript"), f"a script has a script content type ({kind})")
    p.eval("main", "localStorage.setItem('zelk_test_probe', 'shared'); return null")
    check(p.eval("overlay", "return localStorage.getItem('zelk_test_probe')") == "shared",
          "both windows share one local storage")


POLICY = ("script-src 'self' blob:; style-src 'self'; object-src 'none'; frame-src 'none'; child-src 'none'; "
          "frame-ancestors 'none'")

# A call posted straight to the message handler, as a script of any frame can, without the bridge.
RAW_CALL = """
  const reply = await window.webkit.messageHandlers.__shell.postMessage(JSON.stringify({cmd: %s, args: %s}));
  return [reply[0] === '1', JSON.parse(reply.slice(1))];
"""

FRAME = """
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.effectiveDirective));
  window.__frame_said = [];
  window.addEventListener('message', (e) => window.__frame_said.push(e.data));
  const sandboxed = document.createElement('iframe');
  sandboxed.setAttribute('sandbox', 'allow-scripts');
  sandboxed.srcdoc = "<script>window.webkit.messageHandlers.__shell.postMessage(" +
                     "JSON.stringify({cmd: 'set_start_minimized', args: {value: true}})).then(() => parent.postMessage('called', '*'));" +
                     "parent.postMessage('ran', '*')<" + "/script>";
  const page = document.createElement('iframe');
  page.src = '/overlay.html';
  const object = document.createElement('object');
  object.data = '/index.html';
  object.type = 'text/html';
  for (const e of [sandboxed, page, object]) document.body.appendChild(e);
  await new Promise((r) => setTimeout(r, 1500));
  for (const e of [sandboxed, page, object]) e.remove();
  return [[...new Set(window.__violations)].sort(), window.__frame_said];
"""


def frames_and_nesting(p):
    """Only the top frame of an app page may call; frames and objects are refused by the
    page's security policy; a call nested too deeply gets one error answer."""
    header = p.eval("main", "return (await fetch('/index.html')).headers.get('content-security-policy')")
    check(header == POLICY, f"the pages come with their security policy ({header})")
    check(outcome(p, "main", "set_start_minimized", {"value": False}) == [True, None], "the setting is false")
    raw = p.eval("main", RAW_CALL % (json.dumps("set_start_minimized"), json.dumps({"value": True})))
    check(raw == [False, "Command set_start_minimized not allowed by ACL"],
          f"a call without the top frame's bridge is refused as from another origin ({raw})")
    violations, said = p.eval("main", FRAME)
    check(said == [], f"no script of a frame ran ({said})")
    check("frame-src" in violations or "child-src" in violations, f"the policy refuses a frame ({violations})")
    check("object-src" in violations, f"the policy refuses an object ({violations})")
    check(outcome(p, "main", "get_start_minimized", {}) == [True, False], "nothing a frame sent was carried out")

    main_id = p.eval("main", LISTEN % '"deep"')
    check(isinstance(main_id, int), "the page listens")
    deep = p.eval("main", """
      let v = 1;
      for (let i = 0; i < 5000; i++) v = [v];
      try { await window.__shell.invoke('event.emit', {event: 'deep', payload: v}); return 'answered'; }
      catch (e) { return e; }""")
    check(deep == "the call's arguments are nested too deeply", f"a payload 5000 levels deep is refused ({deep})")
    within = p.eval("main", """
      let v = 1;
      for (let i = 0; i < 60; i++) v = [v];
      return await window.__shell.invoke('event.emit', {event: 'deep', payload: v});""")
    check(within is None, "a payload within the limit is sent")
    wait_for(lambda: got(p, "main", "deep"), "the event within the limit")
    check(len(got(p, "main", "deep")) == 1, "only the event within the limit arrived")
    check(p.eval("main", "return 1") == 1, "the program lives on")


def test():
    with Desktop(wm=False, compositor=False) as d, Program(d) as p:
        p.started()
        commands(p)
        events(p)
        opener(p)
        pages(p)
        frames_and_nesting(p)
        other_origin(p)


if __name__ == "__main__":
    main(test)
