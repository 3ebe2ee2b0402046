#!/usr/bin/env python3
"""The shipped build has no test hooks: the release program holds none of the
test-control channel's code nor the name of its variable, and started with
ZELK_TEST_CONTROL=1 it reads nothing from standard input.

Usage: ZELK_PROGRAM=RELEASE_PROGRAM test_release.py [TEST_BUILD_PROGRAM]; the latter, a
build with the tests, shows that the checks see the channel where it is."""
import fcntl
import os
import subprocess
import sys
import termios

from support import PROGRAM, Desktop, Failure, check, end_process, main, wait_for

VARIABLE = b"ZELK_TEST_CONTROL"
REQUEST = b'{"id": 1, "op": "windows"}\n'


def channel_marks(program):
    """The channel's symbols and the variable's name, as found in the executable."""
    symbols = subprocess.run(["nm", "-C", program], capture_output=True, text=True, check=True).stdout
    found = [l for l in symbols.splitlines() if "test_control::" in l]
    with open(program, "rb") as f:
        if VARIABLE in f.read():
            found.append(VARIABLE.decode())
    return found


def unread_after_start(d, program):
    """Starts the program with the variable set and a request waiting on standard input;
    answers how many bytes of it are still unread once the event loop has served a call."""
    r, w = os.pipe()
    os.write(w, REQUEST)
    env = dict(d.env, ZELK_TEST_CONTROL="1")
    proc = subprocess.Popen([program], env=env, stdin=r, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        name = f"org.kde.StatusNotifierItem-{proc.pid}-1"

        def served():
            if proc.poll() is not None:
                raise Failure(f"the program ended ({proc.returncode})")
            return subprocess.run(["gdbus", "call", "--session", "-d", name, "-o", "/StatusNotifierItem", "-m",
                                   "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "Title"],
                                  env=d.env, capture_output=True).returncode == 0
        # A D-Bus call answered by the event loop: a ready standard input would have been served before it.
        wait_for(served, "the program's event loop to answer on the session bus", timeout=60)
        left = int.from_bytes(fcntl.ioctl(r, termios.FIONREAD, b"\0\0\0\0"), sys.byteorder)
        return left
    finally:
        end_process(proc, 10)
        os.close(r)
        os.close(w)


def test():
    release = PROGRAM
    check(not channel_marks(release), f"the release program has no test-control code ({channel_marks(release)[:3]})")
    with Desktop() as d:
        left = unread_after_start(d, release)
        check(left == len(REQUEST), f"with ZELK_TEST_CONTROL=1 the release program reads no standard input "
                                    f"({left} of {len(REQUEST)} bytes left)")
        if len(sys.argv) > 1:
            tested = sys.argv[1]
            check(channel_marks(tested), "the checks find the channel in a build with the tests")
            check(unread_after_start(d, tested) == 0, "a build with the tests reads the request")


if __name__ == "__main__":
    main(test)
