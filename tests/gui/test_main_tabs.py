#!/usr/bin/env python3
"""The rest of the main page in the real program against the stand-in server: the
statistics search, the administration as an admin (ban, unban, group to none, the reset
with its confirmation accepted and refused), the update banner, the first-run prompt, the
demo mode end to end with the overlay, and the microphone box with and without a private
PulseAudio's virtual microphone.

One case per run: test_main_tabs.py stats | admin | update | first_run | demo | microphone."""
import json
import subprocess
import sys

from overlay_support import cards, pixel, screenshot, wait_cards
from support import ARTIFACTS, REPO, Desktop, Program, StandIn, check, main, need_tools, wait_for
from test_main_page import Page, load_texts, record_opened_urls

PRIVATE_PULSE = REPO / "tests" / "audio" / "private-pulse"

STAT_ROWS = """return [...document.querySelectorAll('#statsList .stat-row')].map((r) => [
    r.querySelector('.stat-name').textContent, r.querySelector('.org-tag')?.textContent ?? null,
    r.querySelector('.stat-line').textContent])"""

ADMIN_ROWS = """return [...document.querySelectorAll('#adminList .admin-row')].map((r) => ({
    name: r.querySelector('.admin-name').textContent, banned: r.classList.contains('banned'),
    org: r.querySelector('select').value, button: r.querySelector('button').textContent}))"""


def admin_row_js(name, action):
    """Runs `action` (a statement on `row`) on the admin row whose name starts with `name`."""
    return f"""const row = [...document.querySelectorAll('#adminList .admin-row')]
        .find((r) => r.querySelector('.admin-name').textContent.startsWith({json.dumps(name)}));
      if (!row) return false;
      {action}
      return true;"""


def member(s, id_):
    return next(m for m in s.control("GET", "/__test/state")["members"] if m["id"] == id_)


def settled_request(page, path):
    """Waits until the page has the whole reply of its last request to the path, and one
    more turn of its event loop, so what the reply leads to is done."""
    page.js(f"""
      for (;;) {{
        const done = performance.getEntriesByType('resource')
          .some((e) => new URL(e.name).pathname === {json.dumps(path)} && e.responseEnd > 0);
        if (done) break;
        await new Promise((r) => setTimeout(r, 50));
      }}
      await new Promise((r) => setTimeout(r, 0));
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      return null""")


def search(page, id_, text):
    page.js(f"""const box = document.getElementById({json.dumps(id_)});
               box.value = {json.dumps(text)}; box.dispatchEvent(new Event('input')); return null""")


def answer_dialogs(page, confirm):
    page.p.request("dialogs", label="main", confirm=confirm)


def dialogs(page):
    return [e for e in page.p.events if e["event"] == "dialog"]


def stats():
    with StandIn() as s, Desktop() as d:
        page = Page(d)
        try:
            s.control("PATCH", "/__test/members/m-chloe",
                      {"name": "Ana María Ruiz", "org": "CHARLIE", "callsRequested": 3, "responsesGiven": 7})
            page.sign_in_stored(s.url, s.session("m-boris"))
            wait_for(lambda: page.text("status") == "Connected as Boris", "the page to sign in")
            page.js("document.querySelector('.tab-btn[data-tab=stats]').click(); return null")
            wait_for(lambda: len(page.js(STAT_ROWS)) == 3, "everyone's statistics when the tab opens")
            check(page.shown("tab-stats") and not page.shown("tab-home"), "the stats tab is shown")
            search(page, "statsSearch", "ana maría")
            rows = wait_for(lambda: (r := page.js(STAT_ROWS)) and len(r) == 1 and r, "the search's answer")
            check(rows == [["Ana María Ruiz", "CHARLIE", "requested 3 · helped 7"]], f"the seeded member ({rows})")
            asked = [r["url"] for r in s.requests(path="/api/stats")]
            check("/api/stats?search=ana%20mar%C3%ADa" in asked, f"the search text percent-encoded ({asked})")
            search(page, "statsSearch", "nobody here")
            wait_for(lambda: page.text("statsList") == "No results", "\"No results\" for a search that finds none")
        finally:
            page.close()


def admin():
    with StandIn() as s, Desktop() as d:
        page = Page(d)
        try:
            page.sign_in_stored(s.url, s.session("m-ana"))
            load_texts(page)
            wait_for(lambda: page.text("status") == "Connected as Ana Admin", "the admin signs in")
            wait_for(lambda: page.shown("adminTabBtn"), "the admin tab offered")
            page.js("document.getElementById('adminTabBtn').click(); return null")
            rows = wait_for(lambda: (r := page.js(ADMIN_ROWS)) and len(r) == 3 and r, "the members")
            check(rows[0] == {"name": "Ana Admin (admin)", "banned": False, "org": "ALFA", "button": "Ban"},
                  f"the admin's own row ({rows[0]})")

            check(page.js(admin_row_js("Chloé", "row.querySelector('button').click();")), "pressed Ban on Chloé")
            wait_for(lambda: member(s, "m-chloe")["banned"] is True, "the stand-in server bans Chloé")
            wait_for(lambda: any(r["name"] == "Chloé" and r["banned"] and r["button"] == "Unban"
                                 for r in page.js(ADMIN_ROWS)), "the list shows Chloé banned, with Unban")
            check(page.js(admin_row_js("Chloé", "row.querySelector('button').click();")), "pressed Unban")
            wait_for(lambda: member(s, "m-chloe")["banned"] is False, "the stand-in server unbans Chloé")
            wait_for(lambda: any(r["name"] == "Chloé" and not r["banned"] for r in page.js(ADMIN_ROWS)),
                     "the list shows Chloé again")

            check(page.js(admin_row_js("Boris", "const sel = row.querySelector('select'); sel.value = '';"
                                                "sel.dispatchEvent(new Event('change'));")), "Boris to Unassigned")
            wait_for(lambda: member(s, "m-boris")["org"] is None, "the stand-in server unassigns Boris")
            patch = [r for r in s.requests(path="/api/admin/members/m-boris", method="PATCH")]
            check([json.loads(r["body"]) for r in patch] == [{"org": None}], "sent as org null")

            confirm_text = page.translate("admin.resetConfirm")
            answer_dialogs(page, False)
            page.click("resetStatsBtn")
            wait_for(lambda: len(dialogs(page)) == 1, "the confirmation")
            check(dialogs(page)[0]["type"] == "confirm" and dialogs(page)[0]["message"] == confirm_text,
                  f"a blocking confirmation with its text ({dialogs(page)[0]})")
            page.js("return null")  # the page goes on once the dialog is answered
            check(not s.requests(path="/api/admin/reset-stats"), "refused: nothing was reset")
            check(member(s, "m-boris")["callsRequested"] == 4, "the counts stay")

            answer_dialogs(page, True)
            page.click("resetStatsBtn")
            wait_for(lambda: len(dialogs(page)) == 2, "the confirmation again")
            wait_for(lambda: s.requests(path="/api/admin/reset-stats", method="POST"), "accepted: the reset")
            wait_for(lambda: member(s, "m-boris")["callsRequested"] == 0, "the stand-in server zeroed the counts")
            page.js("document.querySelector('.tab-btn[data-tab=stats]').click(); return null")
            wait_for(lambda: (r := page.js(STAT_ROWS)) and all(row[2] == "requested 0 · helped 0" for row in r),
                     "the statistics show zero for everyone")
            check(len(s.requests(path="/api/admin/reset-stats")) == 1, "one reset in all: the refused one sent none")
        finally:
            page.close()


def update():
    with StandIn() as s, Desktop() as d:
        opened = record_opened_urls(d)
        page = Page(d)
        try:
            # Refused first: an address with another scheme, then one that is not an address.
            for bad in ("ftp://example.org/VornZelkSetup.exe", "not an address"):
                s.control("PATCH", "/__test/config", {"version": {"latestVersion": "9.0.0", "downloadUrl": bad}})
                before = len(s.requests(path="/api/version"))
                page.sign_in_stored(s.url, "")
                wait_for(lambda: len(s.requests(path="/api/version")) > before, "the version check at load")
                settled_request(page, "/api/version")
                check(not page.shown("updateBanner"), f"no banner for the download address {bad!r}")
            check(all("authorization" not in r["headers"] for r in s.requests(path="/api/version")),
                  "the version check carries no session")

            download = f"{s.url}/files/VornZelkSetup.exe"
            s.control("PATCH", "/__test/config", {"version": {"latestVersion": "v1.0.1", "downloadUrl": download}})
            page.reload()
            wait_for(lambda: page.shown("updateBanner"), "the update banner")
            check(page.text("updateText") == "A new version is available: v1.0.1", "it names the new version")
            page.click("updateBtn")
            wait_for(lambda: opened.exists() and download in opened.read_text().splitlines(),
                     "the download address opened in the browser")
        finally:
            page.close()


def first_run():
    with Desktop() as d:
        page = Page(d)
        try:
            entry = d.home / ".config" / "autostart" / "VORN ZELK.desktop"
            wait_for(lambda: page.shown("startupPrompt"), "the first-run prompt")
            check(page.js("return document.activeElement?.id") == "startupYes", "the focus is on \"Yes, enable\"")
            check(not entry.exists(), "start with login is not on before the member's answer")
            answer_dialogs(page, True)
            page.click("startupYes")
            wait_for(lambda: not page.shown("startupPrompt"), "the prompt to close")
            check(not dialogs(page), f"no message box ({dialogs(page)})")
            check(entry.exists() and "--autostart" in entry.read_text(), "\"Yes\" wrote the start-with-login entry")
            check(page.js("return localStorage.getItem('zelk_startup_asked')") == "yes", "the answer is stored")
            wait_for(lambda: page.js("return [document.getElementById('startWithWindows').checked, "
                                     "document.getElementById('startMinimized').checked]") == [True, True],
                     "both switches on")
            page.reload()
            wait_for(lambda: page.js("return document.getElementById('startWithWindows').checked"),
                     "the switches read again after the reload")
            check(not page.shown("startupPrompt"), "the prompt shows only once")
        finally:
            page.close()


def demo():
    shots = ARTIFACTS / "main-page"
    shots.mkdir(parents=True, exist_ok=True)
    with StandIn() as s, Desktop() as d:
        page = Page(d)
        try:
            p = page.p
            # Answered before: the first-run prompt stays out of the screenshots.
            page.js("localStorage.setItem('zelk_startup_asked', 'no'); return null")
            page.sign_in_stored(s.url, "")
            wait_for(lambda: page.shown("tryDemo"), "the demo offered without an account")
            wait_for(lambda: s.requests(path="/api/version"), "the load's version check")
            s.control("DELETE", "/__test/requests")
            page.click("tryDemo")
            wait_for(lambda: page.shown("demoBanner"), "the demo banner")
            check(page.text("status") == "Demo mode: not connected. Sign in with Discord to use the real alerts.",
                  "the demo status line")
            heads = page.js("return [...document.querySelectorAll('#callsList .call-card')].map((c) => c.className)")
            check(heads == ["call-card demo"], f"one demo card ({heads})")

            # The overlay subscribes when its script has run: the example is repeated until it shows.
            wait_for(lambda: page.click("demoExample") or cards(p), "the overlay to show the example demo call")
            shown = wait_cards(p, lambda cs: any("toast alert demo" in c["cls"] for c in cs), "the demo call")
            check(any("Example pilot needs help" in c["text"] for c in shown), f"the demo call in the overlay ({shown})")
            windows = p.windows()
            regions = {label: "{2}x{3}+{0}+{1}".format(*d.geometry(windows[label]["xid"])[:4])
                       for label in ("main", "overlay")}
            card = next(c for c in shown if "toast alert demo" in c["cls"])
            inside = (int(card["rect"][0] + card["rect"][2] / 2), int(card["rect"][1] + card["rect"][3] / 2))
            background = pixel(d, screenshot(d, d.tmp / "bare.png"), 0, 0)
            overlay_shot = shots / "demo-overlay.png"
            # The card grows in: the screenshot is kept once it is painted.
            wait_for(lambda: pixel(d, screenshot(d, overlay_shot, regions["overlay"]), *inside) != background,
                     "the demo call painted on the screen", timeout=10)
            screenshot(d, shots / "demo-main.png", regions["main"])
            check((shots / "demo-main.png").stat().st_size > 0, f"screenshots of both windows kept in {shots}")

            page.click("sendAlert")
            wait_cards(p, lambda cs: any(c["text"] == "DEMOAlert sent (DEMO: nothing was sent)" for c in cs),
                       "the red button's demo feedback in the overlay")
            page.js("document.querySelector('.tab-btn[data-tab=stats]').click(); return null")
            wait_for(lambda: page.text("statsList") == "No results", "the stats tab shows no results")
            page.js("document.querySelector('.tab-btn[data-tab=home]').click(); return null")
            check(not page.shown("adminTabBtn"), "no admin tab")
            seen = s.requests()
            check(seen == [], f"the stand-in server received nothing in demo mode ({[r['url'] for r in seen]})")

            page.click("demoExit")
            wait_for(lambda: not page.shown("demoBanner") and page.text("status") == "Not connected",
                     "the demo ends")
        finally:
            page.close()


def start_pulse(folder, microphone):
    args = [str(PRIVATE_PULSE), "start", str(folder)] + ([] if microphone else ["--no-mic"])
    out = subprocess.run(args, capture_output=True, text=True, timeout=60, check=True).stdout
    return dict(line.split("=", 1) for line in out.splitlines() if "=" in line)


def microphone():
    base = ARTIFACTS / "main-tabs-pulse"
    for with_mic, texts in ((True, ("Microphone ready for voice messages.", None)),
                            (False, ("No microphone found. Alerts still go out, but without voice. "
                                     "Plug in a microphone to send voice messages.",) * 2)):
        folder = base / ("mic" if with_mic else "no-mic")
        env = start_pulse(folder, with_mic)
        try:
            with Desktop() as d:
                p = Program(d, env=env)
                try:
                    p.started()
                    page = Page.__new__(Page)
                    page.d, page.p = d, p
                    prompt_text, box_text = texts
                    wait_for(lambda: page.text("firstRunMic") == prompt_text,
                             f"the first-run prompt's microphone line {'with' if with_mic else 'without'} a microphone")
                    check(not page.shown("firstRunMicSettings"), "no settings link in the prompt")
                    answered = page.js("return await window.__shell.invoke('mic_status', {})")
                    want = "ok" if with_mic else "no_device"
                    check(answered == {"status": want}, f"mic_status answers {want} ({answered})")
                    if box_text is None:
                        check(not page.shown("micProblem"), "\"ok\": the microphone box is hidden")
                    else:
                        wait_for(lambda: page.shown("micProblem"), "the microphone box")
                        check(page.text("micProblemText") == box_text, "the no-device text")
                        check(not page.shown("micRequest") and not page.shown("micOpenSettings"), "and no button")
                finally:
                    p.stop()
        finally:
            subprocess.run([str(PRIVATE_PULSE), "stop", str(folder)], timeout=30)


CASES = {"stats": stats, "admin": admin, "update": update, "first_run": first_run, "demo": demo,
         "microphone": microphone}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print(f"usage: {sys.argv[0]} {'|'.join(CASES)}", file=sys.stderr)
        sys.exit(2)
    need_tools("node", "import")
    if sys.argv[1] == "microphone":
        need_tools("pulseaudio", "pactl")
    main(CASES[sys.argv[1]])
