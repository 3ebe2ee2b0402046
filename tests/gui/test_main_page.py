#!/usr/bin/env python3
"""The main page in the real program against the stand-in server: the sign-in through
the desktop's URL opener (replaced by one that records the address and loads it, as a
browser would), the calls list and its actions, the red button, the advanced section,
the five languages and member names that hold markup.

One case per run: test_main_page.py sign_in | denied | calls | settings | languages | markup."""
import json
import os
import sys
import time
import urllib.parse
import urllib.request
from pathlib import Path

from support import ARTIFACTS, Desktop, Program, StandIn, check, main, need_tools, wait_for

HOSTILE = "<img src=x onerror=alert(1)>"

OPENER = """#!/usr/bin/env python3
import sys, urllib.request
with open(%r, "a") as f:
    f.write(sys.argv[1] + "\\n")
# What a browser does with the address: load it.
urllib.request.urlopen(sys.argv[1], timeout=10).read()
"""

# Every console line of the page, as text, from the moment the hook is in.
CONSOLE_HOOK = """
  window.__console = [];
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[level].bind(console);
    console[level] = (...args) => {
      window.__console.push(args.map((a) => a instanceof Error ? `${a.name}: ${a.message}` :
        typeof a === 'string' ? a : JSON.stringify(a)).join(' '));
      original(...args);
    };
  }
  return null;
"""


def record_opened_urls(d):
    """Makes the desktop open http and https addresses with a recorder; answers the file it writes."""
    opened = d.tmp / "opened.txt"
    tool = d.tmp / "record-url"
    tool.write_text(OPENER % str(opened))
    tool.chmod(0o755)
    apps = d.home / ".local" / "share" / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    (apps / "zelk-test-opener.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Address recorder\n"
        f"Exec={tool} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n")
    config = d.home / ".config"
    config.mkdir(parents=True, exist_ok=True)
    (config / "mimeapps.list").write_text(
        "[Default Applications]\nx-scheme-handler/http=zelk-test-opener.desktop\n"
        "x-scheme-handler/https=zelk-test-opener.desktop\n")
    return opened


class Page:
    """The program with its main page, and what the tests read and do there."""

    def __init__(self, d):
        self.d = d
        self.p = Program(d)
        self.p.started()
        self.log_path = d.home / ".config" / "com.vorn.zelk" / "logs" / "alert-key.log"

    def js(self, body):
        return self.p.eval("main", body)

    def text(self, id_):
        return self.js(f"return document.getElementById({json.dumps(id_)}).textContent")

    def shown(self, id_):
        return self.js(f"return !document.getElementById({json.dumps(id_)}).classList.contains('hidden')")

    def click(self, id_):
        self.js(f"document.getElementById({json.dumps(id_)}).click(); return null")

    def translate(self, key, values=None):
        return self.js(f"""
          const lang = localStorage.getItem('zelk_lang') || 'en';
          const texts = window.__texts[lang] ?? window.__texts.en;
          let t = texts[{json.dumps(key)}] ?? window.__texts.en[{json.dumps(key)}];
          for (const [k, v] of Object.entries({json.dumps(values or {})})) t = t.replace('{{' + k + '}}', v);
          return t;""")

    def log_lines(self):
        return self.log_path.read_text().splitlines() if self.log_path.exists() else []

    def sign_in_stored(self, url, token):
        """A stored sign-in, then the page loaded again with it."""
        self.js(f"""localStorage.setItem('zelk_server_url', {json.dumps(url)});
                    localStorage.setItem('zelk_token', {json.dumps(token)}); return null""")
        self.reload()

    def reload(self):
        loaded = len(self.p.events)
        self.js("location.reload(); return null")
        wait_for(lambda: any(e["event"] == "loaded" and e.get("label") == "main" for e in self.p.events[loaded:]),
                 "the main page to load again")

    def cards(self):
        """Each card's head, responders line and action captions."""
        return self.js("""return [...document.querySelectorAll('#callsList .call-card')].map((c) => ({
            head: c.querySelector('.call-head').textContent,
            responders: c.querySelector('.call-responders').textContent,
            actions: [...c.querySelectorAll('.call-actions button')].map((b) => b.textContent)}))""")

    def card_button(self, head, caption):
        return self.js(f"""
          const card = [...document.querySelectorAll('#callsList .call-card')]
            .find((c) => c.querySelector('.call-head').textContent === {json.dumps(head)});
          const button = card && [...card.querySelectorAll('button')].find((b) => b.textContent === {json.dumps(caption)});
          if (!button) return false;
          button.click();
          return true;""")

    def close(self):
        self.p.stop()


def load_texts(page):
    """The translation tables as the page's own build has them, read from the shared chunk's sources."""
    repo = Path(__file__).resolve().parents[2]
    tables = {}
    for code in ("en", "es", "fr", "de", "ru"):
        src = (repo / "web" / "src" / "shared" / "translations" / f"{code}.js").read_text()
        tables[code] = src
    page.js(f"""
      const sources = {json.dumps(tables)};
      window.__texts = {{}};
      for (const [code, src] of Object.entries(sources)) {{
        const url = URL.createObjectURL(new Blob([src], {{type: 'text/javascript'}}));
        window.__texts[code] = (await import(url)).default;
      }}
      return null;""")


def api(s, method, path, token, body=None):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(s.url + path, data=data, method=method,
                                 headers={"Authorization": f"Bearer {token}", "Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10) as r:
        return json.loads(r.read() or b"null")


def started_sign_in(page, opened, s):
    """Clicks discordLogin; answers the sign-in state the opener was given."""
    page.click("discordLogin")
    url = wait_for(lambda: opened.exists() and opened.read_text().splitlines(), "the opener to be called")[-1]
    parts = urllib.parse.urlsplit(url)
    check(f"{parts.scheme}://{parts.netloc}{parts.path}" == f"{s.url}/auth/discord/start",
          f"the opener got the server's sign-in address ({url})")
    state = urllib.parse.parse_qs(parts.query)["state"][0]
    wait_for(lambda: any(x["state"] == state for x in s.control("GET", "/__test/sign-ins")),
             "the stand-in server to know the sign-in")
    check(page.text("loginStatus") == page.translate("discord.waiting"), "the page waits for the browser")
    return state


def token_nowhere(page, token):
    """Not on the page's console, not in any file but the web view's local storage, not on standard error."""
    lines = page.js("return window.__console")
    check(lines and not any(token in line for line in lines),
          f"no console line holds the token ({len(lines)} lines: {lines})")
    forms = [token.encode(), token.encode("utf-16-le")]

    def files():
        found, stored = [], False
        for f in page.d.tmp.rglob("*"):
            if not f.is_file():
                continue
            data = f.read_bytes()
            if "localstorage" in str(f.relative_to(page.d.tmp)).lower():
                stored = stored or any(t in data for t in forms)
            elif any(t in data for t in forms):
                found.append(str(f.relative_to(page.d.tmp)))
        return found, stored

    # The web view writes local storage to disk a little later.
    wait_for(lambda: files()[1], "the token in the web view's local storage (so the search sees it)", timeout=30)
    found, _ = files()
    check(not found, f"the token is in no other file of the app's folders ({found})")
    check(not any(token in line for line in page.p.stderr_lines), "the token is not on standard error")


def sign_in():
    with StandIn() as s, Desktop() as d:
        opened = record_opened_urls(d)
        page = Page(d)
        try:
            load_texts(page)
            page.js(CONSOLE_HOOK)
            page.js(f"document.getElementById('serverUrl').value = {json.dumps(s.url)}; return null")
            state = started_sign_in(page, opened, s)
            since = len(page.log_lines())
            s.control("POST", f"/__test/sign-ins/{state}", {"member": "m-boris"})
            done = time.monotonic()
            wait_for(lambda: page.text("status") == "Connected as Boris", "the status line to name the member",
                     timeout=2.0)
            print(f"note: connected {time.monotonic() - done:.2f} s after the sign-in finished")
            check(page.js("return document.getElementById('status').className") == "status ok",
                  "the status line is in the connected style")
            wait_for(lambda: any(f"session set (server {s.url})" in l for l in page.log_lines()[since:]),
                     "the alert log's \"session set\"", timeout=2.0)
            check(not page.shown("discordLogin") and page.shown("switchAccount"), "Switch account instead of Sign in")
            token = page.js("return localStorage.getItem('zelk_token')")
            check(len(token) >= 16, "the page stored the session token")
            check(s.control("GET", "/__test/state")["members"] and
                  any(m["id"] == "m-boris" and m["signedIn"] for m in s.control("GET", "/__test/state")["members"]),
                  "the stand-in server holds Boris's session")
            # Failures that log: a refused call, a failed status check, then the session ended elsewhere.
            s.control("POST", "/__test/script", {"method": "POST", "path": "/api/zelk", "replies": [500]})
            s.control("POST", "/__test/script", {"method": "GET", "path": "/api/me", "replies": [502]})
            page.click("sendAlert")
            wait_for(lambda: s.requests(path="/api/zelk", method="POST"), "the red button's request")
            wait_for(lambda: any("alert failed" in l for l in page.js("return window.__console")),
                     "the refused call on the console")
            page.js("document.getElementById('langSelect').value = 'fr';"
                    "document.getElementById('langSelect').dispatchEvent(new Event('change')); return null")
            wait_for(lambda: any("status check failed" in l for l in page.js("return window.__console")),
                     "the failed status check on the console")
            s.session("m-boris")  # signed in elsewhere: the page's token ends
            page.js("document.getElementById('langSelect').value = 'en';"
                    "document.getElementById('langSelect').dispatchEvent(new Event('change')); return null")
            wait_for(lambda: page.text("status") == page.translate("status.sessionEnded"),
                     "the status line to tell the session ended")
            wait_for(lambda: any("session cleared" in l for l in page.log_lines()), "the native session cleared")
            token_nowhere(page, token)
        finally:
            page.close()


def denied():
    with StandIn() as s, Desktop() as d:
        opened = record_opened_urls(d)
        page = Page(d)
        try:
            load_texts(page)
            page.js(f"document.getElementById('serverUrl').value = {json.dumps(s.url)}; return null")
            state = started_sign_in(page, opened, s)
            s.control("POST", f"/__test/sign-ins/{state}", {"deny": "missing_role"})
            wait_for(lambda: page.text("loginStatus") == page.translate("status.missingRole"),
                     "the refusal's text")
            check(page.js("return document.getElementById('loginStatus').className") == "status error access-denied",
                  "in the framed error style")
            check(page.js("return localStorage.getItem('zelk_token')") == "", "no token was stored")
            check(page.js("return ['discordLogin', 'switchAccount'].map((id) => document.getElementById(id).disabled)")
                  == [False, False], "both sign-in buttons work again")
        finally:
            page.close()


def calls():
    with StandIn() as s, Desktop() as d:
        page = Page(d)
        try:
            boris = s.session("m-boris")
            ana = s.session("m-ana")
            chloe = s.session("m-chloe")
            theirs = api(s, "POST", "/api/zelk", ana)
            page.sign_in_stored(s.url, boris)
            wait_for(lambda: page.text("status") == "Connected as Boris", "the page to sign in")
            wait_for(lambda: [c["head"] for c in page.cards()] == ["Ana Admin needs help"], "Ana's call on the list")
            check(page.cards()[0]["actions"] == ["On my way"], "another member's call offers \"On my way\"")
            check(page.card_button("Ana Admin needs help", "On my way"), "pressed \"On my way\"")
            responds = wait_for(lambda: s.requests(path=f"/api/zelk/{theirs['id']}/respond", method="POST"),
                                "the respond request")
            check(responds[0]["headers"]["authorization"] == f"Bearer {boris}", "sent under Boris's session")
            wait_for(lambda: page.js("return document.querySelector('#callsList .on-way-tag')?.textContent ?? null")
                     == "✓ You're on your way", "the card says Boris is on his way")

            # The red button: the call reaches the server and the list shows it after the refresh.
            before = len(s.requests(path="/api/zelk", method="GET"))
            earlier = len(s.requests(path="/api/zelk", method="POST"))
            page.click("sendAlert")
            posted = wait_for(lambda: s.requests(path="/api/zelk", method="POST")[earlier:], "the red button's call")
            check(len(posted) == 1 and posted[0]["headers"]["authorization"] == f"Bearer {boris}" and
                  posted[0]["body"] in ("", None), f"one POST with Boris's session and an empty body ({len(posted)} POST)")
            wait_for(lambda: "Boris needs help" in [c["head"] for c in page.cards()], "Boris's call on the list")
            check(len(s.requests(path="/api/zelk", method="GET")) > before, "after a refresh of the list")
            mine = next(c for c in s.control("GET", "/__test/state")["calls"] if c["requester"]["id"] == "m-boris")

            # Two members answer Boris's call; he closes it and confirms only Chloé.
            api(s, "POST", f"/api/zelk/{mine['id']}/respond", ana)
            api(s, "POST", f"/api/zelk/{mine['id']}/respond", chloe)
            wait_for(lambda: any(c["head"] == "Boris needs help" and c["responders"] == "Responding: Ana Admin, Chloé"
                                 for c in page.cards()), "the responders on Boris's card (next 5 s refresh)", timeout=15)
            check(page.card_button("Boris needs help", "Close & confirm"), "opened the close panel")
            rows = page.js("return [...document.querySelectorAll('.validate-row')].map((r) => "
                           "[r.textContent, r.querySelector('input').checked])")
            check(rows == [[" Ana Admin showed up", True], [" Chloé showed up", True]], f"both ticked ({rows})")
            page.js("document.querySelector('.validate-row input').click(); return null")
            # A refresh while the panel is open keeps the untick.
            wait_for(lambda: len(s.requests(path="/api/zelk", method="GET")) > before + 3, "more refreshes", timeout=25)
            check(page.js("return [...document.querySelectorAll('.validate-row input')].map((b) => b.checked)")
                  == [False, True], "the panel and its ticks survive the refresh")
            check(page.card_button("Boris needs help", "Confirm close"), "pressed \"Confirm close\"")
            closed = wait_for(lambda: s.requests(path=f"/api/zelk/{mine['id']}/close", method="POST"), "the close")
            check(json.loads(closed[0]["body"]) == {"validations": {"m-ana": False, "m-chloe": True}},
                  f"the validations sent ({closed[0]['body']})")
            state = next(c for c in s.control("GET", "/__test/state")["calls"] if c["id"] == mine["id"])
            check(state["status"] != "open" and state["validations"] == {"m-ana": False, "m-chloe": True},
                  "the stand-in server closed the call with them")
            wait_for(lambda: "Boris needs help" not in [c["head"] for c in page.cards()], "the closed call leaves")
        finally:
            page.close()


def settings():
    with StandIn() as s, Desktop() as d:
        page = Page(d)
        try:
            token = s.session("m-boris")
            main_xid = page.p.windows()["main"]["xid"]
            d.run(["xdotool", "windowactivate", "--sync", str(main_xid)])
            check(not page.shown("manualTokenDetails"), "the advanced section is hidden at load")
            d.run(["xdotool", "key", "ctrl+alt+shift+a"])
            d.run(["xdotool", "key", "ctrl+shift+a"])
            wait_for(lambda: page.shown("manualTokenDetails"), "Control+Shift+A to show the advanced section")
            check(page.js("return document.getElementById('manualTokenDetails').open") is True, "and open it")
            since = len(page.log_lines())
            page.js(f"""document.getElementById('serverUrl').value = {json.dumps(' ' + s.url + ' ')};
                       document.getElementById('token').value = {json.dumps(token)};
                       document.getElementById('saveConfig').click(); return null""")
            wait_for(lambda: any(f"session set (server {s.url})" in l for l in page.log_lines()[since:]),
                     "the saved address to reach the native session")
            wait_for(lambda: page.text("status") == "Connected as Boris", "the status line after saving")
            check(page.js("return localStorage.getItem('zelk_server_url')") == s.url, "the address was saved trimmed")
            d.run(["xdotool", "key", "ctrl+shift+a"])
            wait_for(lambda: not page.shown("manualTokenDetails"), "Control+Shift+A to hide it again")
        finally:
            page.close()


LANG_CHECKS = ["discord.login", "settings.heading", "emergency.heading", "emergency.requestHelp", "calls.heading",
               "tab.home", "privacy.link", "org.unassigned", "status.notConnected", "calls.none"]


def languages():
    shots = ARTIFACTS / "main-page"
    shots.mkdir(parents=True, exist_ok=True)
    with Desktop() as d:
        page = Page(d)
        try:
            load_texts(page)
            main_xid = page.p.windows()["main"]["xid"]
            wait_for(lambda: d.geometry(main_xid)[5] == "IsViewable", "the main window to show")
            seen = {}
            for code in ("es", "fr", "de", "ru", "en"):
                page.js(f"""const select = document.getElementById('langSelect');
                           select.value = {json.dumps(code)}; select.dispatchEvent(new Event('change')); return null""")
                wait_for(lambda: page.text("callsList") == page.translate("calls.none") and
                         page.js("return localStorage.getItem('zelk_lang')") == code, f"the page in {code}")
                texts = page.js(f"""return {{
                    'discord.login': document.getElementById('discordLogin').textContent,
                    'settings.heading': document.querySelector('#setup h2').textContent,
                    'emergency.heading': document.querySelector('#alertForm h2').textContent,
                    'emergency.requestHelp': document.getElementById('sendAlert').textContent,
                    'calls.heading': document.querySelector('#calls h2').textContent,
                    'tab.home': document.querySelector('.tab-btn[data-tab=home]').textContent,
                    'privacy.link': document.getElementById('privacyLink').textContent,
                    'org.unassigned': document.getElementById('orgSelect').options[0].textContent,
                    'status.notConnected': document.getElementById('status').textContent,
                    'calls.none': document.getElementById('callsList').textContent}}""")
                want = {k: page.translate(k) for k in LANG_CHECKS}
                check(texts == want, f"{code}: the page's texts are the {code} texts")
                check(page.text("hotkeyDisplay") == "Control+Alt+Q", f"{code}: the alert key is still shown")
                seen[code] = texts
                # Two frames: the new texts are painted.
                page.js("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return null")
                shot = shots / f"main-{code}.png"
                d.run(["import", "-window", str(main_xid), str(shot)])
                check(shot.exists() and shot.stat().st_size > 0, f"{code}: screenshot at {shot}")
            check(len({json.dumps(t, sort_keys=True) for t in seen.values()}) == 5, "five different sets of texts")
        finally:
            page.close()


def markup():
    with StandIn() as s, Desktop() as d:
        page = Page(d)
        try:
            s.control("PATCH", "/__test/members/m-boris", {"name": HOSTILE})
            s.control("PATCH", "/__test/members/m-ana", {"name": HOSTILE + " 2"})
            boris = s.session("m-boris")
            api(s, "POST", "/api/zelk", s.session("m-ana"))
            page.sign_in_stored(s.url, boris)
            wait_for(lambda: page.text("status") == f"Connected as {HOSTILE}", "the name as text in the status line")
            wait_for(lambda: [c["head"] for c in page.cards()] == [f"{HOSTILE} 2 needs help"], "the name on the card")
            check(page.js("return document.querySelectorAll('main img').length") == 0, "no element was made of it")
            check(page.js("return document.querySelector('#callsList .call-head b').textContent") == f"{HOSTILE} 2",
                  "the requester's name in bold, as text")
        finally:
            page.close()


CASES = {"sign_in": sign_in, "denied": denied, "calls": calls, "settings": settings, "languages": languages,
         "markup": markup}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print(f"usage: {sys.argv[0]} {'|'.join(CASES)}", file=sys.stderr)
        sys.exit(2)
    need_tools("node", "import")
    main(CASES[sys.argv[1]])
