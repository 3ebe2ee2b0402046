#!/usr/bin/env python3
"""The tray icon through a stand-in StatusNotifierWatcher: its title and menu, closing
the main window hides it while the process lives on, "Show" brings it back and
"Quit" ends the process with exit code 0."""
import re
import subprocess
import threading

from support import SNI_WATCHER, Desktop, Failure, Program, check, main, wait_for


class Watcher:
    def __init__(self, d):
        self.items = []
        self.proc = d.spawn([SNI_WATCHER], stdout=subprocess.PIPE, text=True)
        self.ready = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()
        if not self.ready.wait(10):
            raise Failure("the stand-in watcher did not start")

    def _read(self):
        for line in self.proc.stdout:
            parts = line.split()
            if parts[:1] == ["ready"]:
                self.ready.set()
            elif parts[:1] == ["item"]:
                self.items.append((parts[1], parts[2]))


def gdbus(d, name, path, method, *args):
    return d.run(["gdbus", "call", "--session", "-d", name, "-o", path, "-m", method, *args])


def menu_items(d, name, menu):
    layout = gdbus(d, name, menu, "com.canonical.dbusmenu.GetLayout", "0", "@i -1", "@as []")
    return [(int(i), label) for i, label in re.findall(r"<\((\d+), \{[^}]*'label': <'([^']*)'>", layout)]


def test():
    with Desktop() as d:
        watcher = Watcher(d)
        with Program(d) as p:
            wins = p.started()
            main_id = wins["main"]["xid"]
            wait_for(lambda: d.geometry(main_id)[5] == "IsViewable", "the main window to show")
            name, path = wait_for(lambda: watcher.items and watcher.items[0], "the tray item to register")
            props = gdbus(d, name, path, "org.freedesktop.DBus.Properties.GetAll", "org.kde.StatusNotifierItem")
            check("'Title': <'VORN ZELK'>" in props, "the tray item is titled VORN ZELK")
            check("'Status': <'Active'>" in props, "the tray item is active")
            theme = re.search(r"'IconThemePath': <'([^']*)'>", props).group(1)
            icon = re.search(r"'IconName': <'([^']*)'>", props).group(1)
            size = d.run(["identify", "-format", "%wx%h", f"{theme}/{icon}.png"])
            check(size == "32x32", f"the tray icon is the 32x32 default window icon ({size})")
            menu = re.search(r"objectpath '([^']+)'", gdbus(d, name, path, "org.freedesktop.DBus.Properties.Get",
                                                            "org.kde.StatusNotifierItem", "Menu")).group(1)
            items = menu_items(d, name, menu)
            check([label for _, label in items] == ["Show", "Quit"], f"the tray menu is Show, Quit ({items})")
            ids = {label: i for i, label in items}

            # The window manager's close (Alt+F4 in openbox) only hides the main window.
            d.run(["xdotool", "windowactivate", "--sync", str(main_id)])
            d.run(["xdotool", "key", "--clearmodifiers", "alt+F4"])
            wait_for(lambda: d.geometry(main_id)[5] == "IsUnMapped", "the main window to hide")
            check(p.proc.poll() is None, "the process lives on after the close")
            check(p.windows()["overlay"]["visible"], "the overlay stays")

            gdbus(d, name, menu, "com.canonical.dbusmenu.Event", str(ids["Show"]), "clicked", "<0>", "0")
            wait_for(lambda: d.geometry(main_id)[5] == "IsViewable", "Show to bring the main window back")
            check(True, "Show brings the main window back")

            gdbus(d, name, menu, "com.canonical.dbusmenu.Event", str(ids["Quit"]), "clicked", "<0>", "0")
            rc = p.proc.wait(timeout=20)
            check(rc == 0, f"Quit ends the process with exit code 0 (got {rc})")


if __name__ == "__main__":
    main(test)
