#!/usr/bin/env python3
"""Quit while an alert request is held open by the server: the process ends with exit
code 0 and no signal, every time (the press thread is still inside the request)."""
import re

from support import Desktop, Program, StandIn, check, main, wait_for
from test_alert_key import KEY, AlertLog
from test_tray import Watcher, gdbus, menu_items

RUNS = 20


def quit_item(d, watcher, pid):
    name, path = wait_for(lambda: next((i for i in watcher.items if f"-{pid}-" in i[0]), None),
                          "the tray item of this run")
    menu = re.search(r"objectpath '([^']+)'", gdbus(d, name, path, "org.freedesktop.DBus.Properties.Get",
                                                    "org.kde.StatusNotifierItem", "Menu")).group(1)
    ids = {label: i for i, label in menu_items(d, name, menu)}
    return name, menu, ids["Quit"]


def test():
    with StandIn() as s, Desktop() as d:
        watcher = Watcher(d)
        log = AlertLog(d)
        token = s.session("m-boris")
        for run in range(1, RUNS + 1):
            since = len(log.lines())
            p = Program(d)
            try:
                p.started()
                if run == 1:
                    # The sign-in stays in the page's storage for the later runs.
                    log.wait_lines(since, ["shortcut registered: Control+Alt+Q"], "the key registration")
                    p.eval("main", f"localStorage.setItem('zelk_server_url', {s.url!r}); "
                                   f"localStorage.setItem('zelk_token', {token!r}); location.reload(); return null")
                log.wait_lines(since, [f"session set (server {s.url})", "shortcut registered: Control+Alt+Q"],
                               f"run {run}: the page to hand over the sign-in and register the key")
                s.control("POST", "/__test/script", {"method": "POST", "path": "/api/zelk", "replies": [{"stall": True}]})
                name, menu, quit_id = quit_item(d, watcher, p.proc.pid)
                d.run(["xdotool", "key", KEY])
                wait_for(lambda: "request sent (attempt 1/3)" in log.press(1, log.lines()[since:]),
                         f"run {run}: the alert request to be on its way")
                s.requests(path="/api/zelk", method="POST", count=run, timeout_ms=10000)
                d.run(["gdbus", "call", "--session", "-d", name, "-o", menu, "-m", "com.canonical.dbusmenu.Event",
                       str(quit_id), "clicked", "<0>", "0"], check_rc=False)
                rc = p.proc.wait(timeout=30)
                check(rc == 0, f"run {run}: Quit with the request held open ends with exit code 0 (got {rc})")
            finally:
                p.stop()


if __name__ == "__main__":
    main(test)
