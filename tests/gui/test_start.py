#!/usr/bin/env python3
"""Start-up: "--autostart" with start_minimized keeps the main window hidden, every
other combination shows it; the instance flag is set exactly while another copy runs."""
import json
import time

from support import Desktop, Program, check, main, wait_for


def main_window_shown(d, args, launch):
    settings = d.home / ".config" / "com.vorn.zelk" / "launch.json"
    settings.parent.mkdir(parents=True, exist_ok=True)
    if launch is None:
        settings.unlink(missing_ok=True)
    else:
        settings.write_text(launch)
    with Program(d, args) as p:
        wins = p.started()
        overlay = wins["overlay"]["xid"]
        wait_for(lambda: d.geometry(overlay)[5] == "IsViewable", "the overlay to show")
        time.sleep(1.0)  # the main window is shown in the same turn as the overlay, if at all
        main_win = p.windows()["main"]
        shown = main_win["visible"]
        viewable = main_win["xid"] != 0 and d.geometry(main_win["xid"])[5] == "IsViewable"
        check(shown == viewable, "the window list agrees with the X server")
        return shown


def autostart(d):
    minimized = json.dumps({"start_minimized": True})
    cases = [
        (["--autostart"], minimized, False),
        (["--autostart"], json.dumps({"start_minimized": False}), True),
        (["--autostart"], None, True),
        ([], minimized, True),
        (["--AUTOSTART"], minimized, True),
        (["--autostart=1"], minimized, True),
        (["-autostart"], minimized, True),
        (["--other", "--autostart"], minimized, False),
    ]
    for args, launch, shown in cases:
        got = main_window_shown(d, args, launch)
        check(got == shown, f"args {args}, launch.json {launch}: main window {'shown' if shown else 'hidden'}")


def damaged(d):
    """Whatever stands at launch.json or the alert log, the program starts, shows its main
    window (the setting reads as false) and answers calls that write the log."""
    import os
    app = d.home / ".config" / "com.vorn.zelk"
    settings, logs = app / "launch.json", app / "logs"
    log = logs / "alert-key.log"

    def clear():
        for path in (settings, log, logs):
            if path.is_symlink() or path.is_file() or path.is_fifo():
                path.unlink()
            elif path.is_dir():
                for child in path.iterdir():
                    child.rmdir() if child.is_dir() else child.unlink()
                path.rmdir()
        app.mkdir(parents=True, exist_ok=True)

    def sparse(path, size, head=b""):
        with open(path, "wb") as f:
            f.write(head)
            f.truncate(size)

    states = [
        ("launch.json is a FIFO", lambda: os.mkfifo(settings)),
        ("launch.json is a folder", lambda: settings.mkdir()),
        ("launch.json links to an endless device", lambda: settings.symlink_to("/dev/zero")),
        ("launch.json is four gigabytes", lambda: sparse(settings, 4 << 30, b'{"start_minimized":true}')),
        ("the alert log is a FIFO", lambda: (logs.mkdir(), os.mkfifo(log))),
        ("the logs folder is a file", lambda: logs.write_text("notes")),
    ]
    for what, make in states:
        clear()
        make()
        with Program(d, ["--autostart"]) as p:
            p.started()
            wait_for(lambda: p.windows()["main"]["visible"], f"{what}: the main window")
            r = p.eval("main", "return await window.__shell.invoke('alert_set_session', "
                               "{serverUrl: 'https://zelk.example', token: 't'})", timeout=10)
            check(r is None, f"{what}: a call that writes the log answers")
    clear()


def flag(p):
    return p.wait_stderr(r"^instance_mutex_existed=").split("=")[1]


def instance(d, env, where):
    with Program(d, env=env) as first:
        check(flag(first) == "false", f"{where}: the first copy reports no other copy")
        first.started()
        with Program(d, env=env) as second:
            check(flag(second) == "true", f"{where}: the second copy reports the first")
            second.started()
            check(second.proc.poll() is None and first.proc.poll() is None, f"{where}: both copies run")
    with Program(d, env=env) as third:
        check(flag(third) == "false", f"{where}: a copy after both ended reports none")


def test():
    with Desktop(wm=False, compositor=False) as d:
        autostart(d)
        damaged(d)
        instance(d, {}, "runtime folder")
        check((d.runtime / "VORN-ZELK-instance.lock").exists(), "the flag lives in XDG_RUNTIME_DIR")
        instance(d, {"XDG_RUNTIME_DIR": None}, "no XDG_RUNTIME_DIR")


if __name__ == "__main__":
    main(test)
