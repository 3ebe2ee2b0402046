#!/usr/bin/env python3
"""The tray icon through a stand-in StatusNotifierWatcher: its title, tooltip, icon and
menu; closing the main window hides it while the process lives on, a left click
(Activate) and "Show" bring it back and "Quit" ends the process with exit code 0."""
import re
import subprocess
import threading

from support import REPO, SNI_WATCHER, Desktop, Failure, Program, check, main, wait_for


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
            check((name, path) == (f"org.kde.StatusNotifierItem-{p.proc.pid}-1", "/StatusNotifierItem"),
                  f"the tray item registers under its own bus name ({name} {path})")
            props = gdbus(d, name, path, "org.freedesktop.DBus.Properties.GetAll", "org.kde.StatusNotifierItem")
            for key, value in [("Title", "'VORN ZELK'"), ("Status", "'Active'"), ("Category", "'ApplicationStatus'"),
                               ("Id", "'com.vorn.zelk'"), ("IconName", "''"), ("ItemIsMenu", "false")]:
                check(f"'{key}': <{value}>" in props, f"the tray item's {key} is {value}")
            tooltip = re.search(r"'ToolTip': <\('', @a\(iiay\) \[\], '([^']*)', ''\)>", props)
            check(tooltip and tooltip.group(1) == "VORN ZELK", f"the tray tooltip is VORN ZELK ({tooltip and tooltip.group(0)})")
            pixmap = re.search(r"'IconPixmap': <\[\((\d+), (\d+), \[([^\]]*)\]\)\]>", props)
            check(pixmap and pixmap.group(1, 2) == ("32", "32"), "the tray icon is one 32x32 image")
            data = bytes(int(b, 16) for b in re.findall(r"0x([0-9a-f]{2})", pixmap.group(3)))
            rgba = subprocess.run(["convert", str(REPO / "config/icons/32x32.png"), "-depth", "8", "rgba:-"],
                                  capture_output=True, check=True).stdout
            argb = b"".join(rgba[i + 3:i + 4] + rgba[i:i + 3] for i in range(0, len(rgba), 4))
            check(len(data) == 32 * 32 * 4 and data == argb, "the tray icon is the default window icon as ARGB")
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

            # A left click: the host calls Activate (the item is no mere menu).
            gdbus(d, name, path, "org.kde.StatusNotifierItem.Activate", "0", "0")
            wait_for(lambda: d.geometry(main_id)[5] == "IsViewable", "a left click to bring the main window back")
            check(True, "a left click on the tray icon brings the main window back")

            d.run(["xdotool", "windowactivate", "--sync", str(main_id)])
            d.run(["xdotool", "key", "--clearmodifiers", "alt+F4"])
            wait_for(lambda: d.geometry(main_id)[5] == "IsUnMapped", "the main window to hide again")
            for method, args in [("ContextMenu", ["0", "0"]), ("SecondaryActivate", ["0", "0"]),
                                 ("Scroll", ["1", "vertical"])]:
                gdbus(d, name, path, f"org.kde.StatusNotifierItem.{method}", *args)
            p.windows()  # a round trip through the event loop, so a wrong show would have been mapped
            check(d.geometry(main_id)[5] == "IsUnMapped", "a right or middle click or a scroll leaves it hidden")

            gdbus(d, name, menu, "com.canonical.dbusmenu.Event", str(ids["Show"]), "clicked", "<0>", "0")
            wait_for(lambda: d.geometry(main_id)[5] == "IsViewable", "Show to bring the main window back")
            check(True, "Show brings the main window back")

            # The process may end before its reply to the click leaves: the exit code is what counts.
            d.run(["gdbus", "call", "--session", "-d", name, "-o", menu, "-m", "com.canonical.dbusmenu.Event",
                   str(ids["Quit"]), "clicked", "<0>", "0"], check_rc=False)
            rc = p.proc.wait(timeout=20)
            check(rc == 0, f"Quit ends the process with exit code 0 (got {rc})")


def test_late_watcher():
    """A tray host that starts after the program still gets the item."""
    with Desktop(compositor=False) as d:
        with Program(d) as p:
            p.started()
            watcher = Watcher(d)
            name, path = wait_for(lambda: watcher.items and watcher.items[0], "the tray item to register late")
            check(name == f"org.kde.StatusNotifierItem-{p.proc.pid}-1", "a watcher that comes later gets the item")
            menu = re.search(r"objectpath '([^']+)'", gdbus(d, name, path, "org.freedesktop.DBus.Properties.Get",
                                                            "org.kde.StatusNotifierItem", "Menu")).group(1)
            check([label for _, label in menu_items(d, name, menu)] == ["Show", "Quit"], "its menu is there too")


if __name__ == "__main__":
    main(lambda: (test(), test_late_watcher()))
