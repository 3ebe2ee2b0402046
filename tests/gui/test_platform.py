#!/usr/bin/env python3
"""The platform commands in the real program: start with login (the XDG autostart entry,
its Exec line from a path with blanks and quotes), the microphone status against a
private PulseAudio, another copy found through its overlay, the settings pages, and the
could-not-start dialog in two languages.  Usage: test_platform.py CASE"""
import json
import os
import shutil
import subprocess
import sys

from support import ARTIFACTS, PROGRAM, REPO, Desktop, Failure, Program, check, main, wait_for

PRIVATE_PULSE = REPO / "tests" / "audio" / "private-pulse"


def outcome(p, command, args=None, label="main"):
    """[true, value] or [false, error] of one call from the page."""
    body = f"""
      try {{ return [true, await window.__shell.invoke({json.dumps(command)}, {json.dumps(args or {})})]; }}
      catch (e) {{ return [false, e]; }}"""
    return p.eval(label, body)


def unescape_string(value):
    """A desktop entry string value: \\s \\n \\t \\r \\\\ and nothing else."""
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value):
            out.append({"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_exec(value):
    """The arguments of an Exec value, read as a launcher reads it (quoting, then %%)."""
    s, args, i = unescape_string(value), [], 0
    while i < len(s):
        if s[i] == " ":
            i += 1
            continue
        if s[i] != '"':
            j = s.find(" ", i)
            j = len(s) if j < 0 else j
            args.append(s[i:j])
            i = j
            continue
        arg, i = [], i + 1
        while s[i] != '"':
            if s[i] == "\\" and s[i + 1] in '"`$\\':
                i += 1
            arg.append(s[i])
            i += 1
        args.append("".join(arg))
        i += 1
    return [a.replace("%%", "%") for a in args]


def entry_keys(text):
    keys, group = {}, None
    for line in text.splitlines():
        if line.startswith("["):
            group = line
        elif "=" in line and group == "[Desktop Entry]":
            k, v = line.split("=", 1)
            keys.setdefault(k.strip(), v.strip())
    return keys


def odd_copy():
    """The program at a path with blanks, quotes, a dollar and a percent sign."""
    folder = ARTIFACTS / "platform" / "it's \"odd\" $HOME 100%"
    folder.mkdir(parents=True, exist_ok=True)
    exe = folder / "vorn-zelk"
    exe.unlink(missing_ok=True)
    try:
        os.link(PROGRAM, exe)
    except OSError:
        shutil.copy2(PROGRAM, exe)
    return exe


def start_with_login():
    exe = odd_copy()
    on, off = {"enabled": True, "state": "enabled"}, {"enabled": False, "state": "disabled"}
    with Desktop(wm=False, compositor=False) as d, Program(d, program=str(exe)) as p:
        p.started()
        entry = d.home / ".config" / "autostart" / "VORN ZELK.desktop"
        check(outcome(p, "startup_state") == [True, off], "no entry: disabled")
        check(outcome(p, "startup_set_enabled", {"enabled": True}) == [True, on], "enable answers enabled")
        keys = entry_keys(entry.read_text())
        check(keys.get("Type") == "Application" and keys.get("Name") == "VORN ZELK", "an application entry")
        check(split_exec(keys["Exec"]) == [str(exe), "--autostart"],
              f"Exec runs the program itself with --autostart: {keys['Exec']}")
        entry.write_text(entry.read_text() + "Hidden=true\n")
        check(outcome(p, "startup_state") == [True, off], "Hidden=true: disabled")
        check(outcome(p, "startup_set_enabled", {"enabled": True}) == [True, on], "enable again writes it afresh")
        check("Hidden" not in entry.read_text(), "without Hidden")
        check(outcome(p, "startup_set_enabled", {"enabled": "true"})[0] is False and entry.exists(),
              "a string is refused and nothing changes")
        check(outcome(p, "startup_set_enabled", {"enabled": False}) == [True, off], "disable answers disabled")
        check(not entry.exists(), "disable deletes the entry")
        check(outcome(p, "startup_set_enabled", {"enabled": False}) == [False, "No such file or directory"],
              "disabling a missing entry answers the system's text")


def pulse(folder, microphone):
    args = [str(PRIVATE_PULSE), "start", str(folder)] + ([] if microphone else ["--no-mic"])
    out = subprocess.run(args, capture_output=True, text=True, timeout=60, check=True).stdout
    return dict(line.split("=", 1) for line in out.splitlines() if "=" in line)


def microphone():
    base = ARTIFACTS / "platform"
    base.mkdir(parents=True, exist_ok=True)
    with Desktop(wm=False, compositor=False) as d:
        for mic, status in [(False, "no_device"), (True, "ok")]:
            folder = d.tmp / ("pulse-mic" if mic else "pulse-none")
            env = pulse(folder, mic)
            try:
                with Program(d, env=env) as p:
                    p.started()
                    check(outcome(p, "mic_status") == [True, {"status": status}], f"mic_status: {status}")
                    both = p.eval("main", "return await Promise.all([window.__shell.invoke('mic_request', {}),"
                                          " window.__shell.invoke('mic_request', {})])")
                    check(both == [{"status": status}, {"status": status}], f"two mic_request at once: {status}")
            finally:
                subprocess.run([str(PRIVATE_PULSE), "stop", str(folder)], timeout=30)


def other_copy():
    with Desktop(wm=False, compositor=False) as d:
        with Program(d) as first:
            first.started()
            alone = {"other_instance_running": False, "direct_install_present": False}
            check(outcome(first, "install_info") == [True, alone], "one copy: its own overlay is skipped")
            check(outcome(first, "app_info") == [True, {"variant": "direct", "version": "1.0.0"}], "app_info")
            with Program(d) as second:
                second.started()
                both = {"other_instance_running": True, "direct_install_present": False}
                check(outcome(second, "install_info") == [True, both], "the second copy: through the flag")
                check(outcome(first, "install_info") == [True, both], "the first copy: through the second's overlay")


def settings_pages():
    with Desktop(wm=False, compositor=False) as d, Program(d) as p:
        p.started()
        for command in ["open_startup_settings", "open_mic_settings", "open_apps_settings"]:
            ok, value = outcome(p, command)
            check((ok and value is None) or (not ok and isinstance(value, str) and value.startswith("cannot open")),
                  f"{command} answers null or the opener's text: {value}")


DIALOG = {
    "de": ["VORN ZELK konnte nicht starten.", "Falls es an Microsoft Edge WebView2 liegt, installiere es von:",
           "Technisches Detail (für die Person, die dir hilft)"],
    "es": ["VORN ZELK no ha podido arrancar.", "Si el problema es Microsoft Edge WebView2, instálalo desde:",
           "Detalle técnico (para quien te ayude)"],
    "en": ["VORN ZELK could not start.", "If the problem is Microsoft Edge WebView2, install it from:",
           "Technical detail (for whoever helps you)"],
}


def startup_dialog():
    error = "the window system refused: test"
    with Desktop(wm=True, compositor=False) as d:
        for lang, env, words in [("de", {"LC_ALL": "de_CH.UTF-8"}, DIALOG["de"]),
                                 ("es", {"LC_ALL": None, "LC_MESSAGES": None, "LANG": "es_MX.UTF-8"}, DIALOG["es"]),
                                 ("pt", {"LC_ALL": "pt_BR.UTF-8"}, DIALOG["en"])]:
            with Program(d, env={**env, "ZELK_TEST_BUILD_ERROR": error}) as p:
                box = p.wait_event("dialog")
                first, hint, detail = words
                lines = box["text"].split("\n")
                check(box["title"] == "VORN ZELK" and not box["yes_no"], f"{lang}: the title and an OK button")
                check(lines[0] == first and lines[1] == "" and lines[2] == hint and lines[3].startswith("https://")
                      and lines[4] == "" and lines[5] == f"{detail}: {error}" and len(lines) == 6,
                      f"{lang}: the could-not-start texts, the link and the detail: {lines}")
                wid = wait_for(lambda: d.run(["xdotool", "search", "--name", "^VORN ZELK$"], check_rc=False).split(),
                               "the dialog window")[0]
                d.run(["xdotool", "windowactivate", "--sync", wid], check_rc=False)
                d.run(["xdotool", "key", "Return"])
                code = p.proc.wait(timeout=30)
                check(code == 0, f"{lang}: the process ends with exit code 0 once the dialog is closed")


CASES = {"start_with_login": start_with_login, "microphone": microphone, "other_copy": other_copy,
         "settings_pages": settings_pages, "startup_dialog": startup_dialog}

if __name__ == "__main__":
    main(CASES[sys.argv[1]])
