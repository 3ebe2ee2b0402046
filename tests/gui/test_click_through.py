#!/usr/bin/env python3
"""The overlay lets clicks through to the window beneath it until its page makes it
interactive with set_overlay_interactive, and again after it turns that off.

No window manager here: openbox does not carry a client's input shape over to its
frame, so under openbox the frame would take the clicks (mutter, KWin and xfwm4 do
carry it). The compositor stays, as on a desktop with transparency."""
import subprocess
import threading
import time

from support import Desktop, Program, check, main, wait_for


class Recorder:
    """xev as the window beneath the overlay: counts the button presses it gets."""

    def __init__(self, d, geometry):
        self.presses = 0
        self.proc = d.spawn(["stdbuf", "-oL", "xev", "-geometry", geometry, "-event", "button", "-name", "beneath"],
                            stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            if line.startswith("ButtonPress"):
                self.presses += 1


def click(d, x, y):
    d.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])


def test():
    with Desktop(wm=False) as d:
        beneath = Recorder(d, "600x700+1300+0")
        wait_for(lambda: "beneath" in d.run(["xwininfo", "-root", "-tree"]), "the window beneath")
        with Program(d) as p:
            wins = p.started()
            overlay = wins["overlay"]["xid"]
            wait_for(lambda: d.geometry(overlay)[:2] == (1516, 24), "the overlay in place")
            x, y = 1516 + 190, 24 + 300  # inside the overlay, and inside the window beneath

            def presses_after_click():
                before = beneath.presses
                click(d, x, y)
                time.sleep(0.7)
                return beneath.presses - before

            check(presses_after_click() == 1, "a click on the click-through overlay reaches the window beneath")

            r = p.eval("overlay", "return await window.__shell.invoke('set_overlay_interactive', {interactive: true})")
            check(r is None, "set_overlay_interactive {interactive: true} answers null")
            check(presses_after_click() == 0, "an interactive overlay takes the click itself")
            # Outside the overlay the window beneath still gets its clicks.
            before = beneath.presses
            click(d, 1350, 300)
            wait_for(lambda: beneath.presses == before + 1, "a click beside the overlay")

            p.eval("overlay", "return await window.__shell.invoke('set_overlay_interactive', {interactive: false})")
            check(presses_after_click() == 1, "click-through again after {interactive: false}")


if __name__ == "__main__":
    main(test)
