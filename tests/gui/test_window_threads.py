#!/usr/bin/env python3
"""Window operations from a runtime worker under the real GTK backend, with GLib's
criticals fatal: the window_threads program shows, hides and resizes a window from a
task command and checks each effect on the main thread."""
import os
import subprocess

from support import Desktop, check, main


def test():
    with Desktop() as d:
        env = dict(d.env, G_DEBUG="fatal-criticals")
        r = subprocess.run([os.environ["ZELK_WINDOW_THREADS"]], env=env, capture_output=True, text=True, timeout=60)
        check(r.returncode == 0, f"every window step from the worker ran on the main thread (exit {r.returncode}): "
                                 f"{r.stderr.strip()}")


if __name__ == "__main__":
    main(test)
