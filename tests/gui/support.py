"""Runs the real program for a GUI test: a private X server, session bus, window
manager, compositor and home folder per test, and the program's test control
(JSON lines on its standard input and output)."""
import json
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request
from pathlib import Path

PROGRAM = os.environ.get("ZELK_PROGRAM", "")
REPO = Path(__file__).resolve().parents[2]
SNI_WATCHER = os.environ.get("ZELK_SNI_WATCHER", "")
ARTIFACTS = Path(os.environ.get("ZELK_ARTIFACTS", tempfile.gettempdir()))
SKIP = 77


def need_tools(*names):
    missing = [n for n in names if not shutil.which(n)]
    if missing or not PROGRAM:
        print("skipped: missing", missing or ["ZELK_PROGRAM"], file=sys.stderr)
        sys.exit(SKIP)


class Failure(AssertionError):
    pass


def end_process(proc, grace):
    """Terminates a child of this test, killing it when it outlives the grace period."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def check(cond, what):
    if not cond:
        raise Failure(what)
    print("ok:", what, flush=True)


def wait_for(pred, what, timeout=20.0, step=0.1):
    end = time.monotonic() + timeout
    while True:
        v = pred()
        if v:
            return v
        if time.monotonic() > end:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(step)


class Desktop:
    """Xvfb + dbus-daemon + (optionally) openbox and xcompmgr, and a private home."""

    def __init__(self, size="1920x1080", wm=True, compositor=True):
        self.procs = []
        self.tmp = Path(tempfile.mkdtemp(prefix="zelk-gui-"))
        self.home = self.tmp / "home"
        self.runtime = self.tmp / "run"
        self.home.mkdir()
        self.runtime.mkdir(mode=0o700)
        self.env = dict(os.environ)
        self.env.update(HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / ".config"),
                        XDG_CACHE_HOME=str(self.home / ".cache"), XDG_DATA_HOME=str(self.home / ".local/share"),
                        XDG_RUNTIME_DIR=str(self.runtime), NO_AT_BRIDGE="1", GDK_BACKEND="x11")
        self.env.pop("WAYLAND_DISPLAY", None)
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{size}x24", "-nolisten", "tcp",
                                 "+extension", "Composite"], pass_fds=(w,), stderr=subprocess.DEVNULL)
        os.close(w)
        self.procs.append(xvfb)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=self.env)
        self.procs.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        if compositor:
            self.spawn(["xcompmgr", "-n"])
        if wm:
            self.spawn(["openbox", "--sm-disable"])
            wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(["xprop", "-root"]), "the window manager")

    def spawn(self, argv, **kw):
        p = subprocess.Popen(argv, env=self.env, stdout=kw.pop("stdout", subprocess.DEVNULL),
                             stderr=kw.pop("stderr", subprocess.DEVNULL), **kw)
        self.procs.append(p)
        return p

    def run(self, argv, check_rc=True):
        r = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)
        if check_rc and r.returncode != 0:
            raise Failure(f"{argv[0]} failed: {r.stderr.strip()}")
        return r.stdout

    def geometry(self, xid):
        """(x, y, width, height, depth, map state) of a window, from xwininfo."""
        if not xid:
            raise Failure("the window has no X window yet")
        out = self.run(["xwininfo", "-id", str(xid)])
        num = lambda key: int(re.search(rf"{key}:\s+(-?\d+)", out).group(1))
        state = re.search(r"Map State:\s+(\w+)", out).group(1)
        return (num("Absolute upper-left X"), num("Absolute upper-left Y"), num("Width"), num("Height"),
                num("Depth"), state)

    def xprop(self, xid):
        return self.run(["xprop", "-id", str(xid)])

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in reversed(self.procs):
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Program:
    """The program with its test control."""

    def __init__(self, desktop, args=(), env=None, program=None):
        e = dict(desktop.env)
        e["ZELK_TEST_CONTROL"] = "1"
        for k, v in (env or {}).items():
            if v is None:
                e.pop(k, None)
            else:
                e[k] = v
        self.proc = subprocess.Popen([program or PROGRAM, *args], env=e, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1)
        self.replies = {}
        self.events = []
        self.stderr_lines = []
        self.cond = threading.Condition()
        self.next_id = 1
        threading.Thread(target=self._read_out, daemon=True).start()
        threading.Thread(target=self._read_err, daemon=True).start()

    def _read_out(self):
        for line in self.proc.stdout:
            if not line.startswith("@@ "):
                continue
            msg = json.loads(line[3:])
            with self.cond:
                if "event" in msg and "id" not in msg:
                    self.events.append(msg)
                else:
                    self.replies[msg.get("id")] = msg
                self.cond.notify_all()

    def _read_err(self):
        for line in self.proc.stderr:
            with self.cond:
                self.stderr_lines.append(line.rstrip("\n"))
                self.cond.notify_all()

    def wait_event(self, name, label=None, timeout=30):
        def found():
            return next((e for e in self.events if e["event"] == name and (label is None or e.get("label") == label)),
                        None)
        with self.cond:
            if not self.cond.wait_for(lambda: found() or self.proc.poll() is not None, timeout):
                raise Failure(f"no {name} event")
            if not found():
                raise Failure(f"the program ended ({self.proc.returncode}) before {name}: {self.stderr_lines}")
            return found()

    def wait_stderr(self, pattern, timeout=30):
        rx = re.compile(pattern)
        def found():
            return next((l for l in self.stderr_lines if rx.search(l)), None)
        with self.cond:
            if not self.cond.wait_for(found, timeout):
                raise Failure(f"no line matching {pattern} on standard error: {self.stderr_lines}")
            return found()

    def request(self, op, timeout=30, **fields):
        with self.cond:
            rid = self.next_id
            self.next_id += 1
        self.proc.stdin.write(json.dumps({"id": rid, "op": op, **fields}) + "\n")
        self.proc.stdin.flush()
        with self.cond:
            if not self.cond.wait_for(lambda: rid in self.replies or self.proc.poll() is not None, timeout):
                raise Failure(f"no answer to {op}")
            if rid not in self.replies:
                raise Failure(f"the program ended during {op}: {self.stderr_lines}")
            return self.replies.pop(rid)

    def eval(self, label, body, timeout=30):
        """Runs body as an async function in the window's page; its value, or a Failure."""
        r = self.request("eval", timeout=timeout, label=label, body=body)
        if not r["ok"]:
            raise Failure(f"script in {label} failed: {r.get('error')}")
        return r["value"]

    def windows(self):
        return self.request("windows")["windows"]

    def started(self):
        """Waits until both pages have loaded; answers the window list."""
        self.wait_event("ready")
        self.wait_event("loaded", "main")
        self.wait_event("loaded", "overlay")
        return self.windows()

    def stop(self):
        end_process(self.proc, 10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class StandIn:
    """The stand-in organisation server (tests/server) on a free loopback port."""

    def __init__(self):
        self.proc = subprocess.Popen(["node", str(REPO / "tests" / "server" / "server.js"), "--port", "0"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        first = self.proc.stdout.readline()
        if not first:
            raise Failure("the stand-in server did not start")
        self.url = f"http://127.0.0.1:{json.loads(first)['port']}"

    def control(self, method, where, body=None, query=None):
        url = self.url + where + ("?" + urllib.parse.urlencode(query) if query else "")
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(url, data=data, method=method, headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=60) as r:
            return json.loads(r.read() or b"null")

    def session(self, member="m-boris"):
        """A new session of the member: its token."""
        return self.control("POST", "/__test/sessions", {"member": member})["token"]

    def requests(self, path=None, method=None, count=0, timeout_ms=0):
        query = {k: v for k, v in [("path", path), ("method", method)] if v}
        if count:
            query.update(count=count, timeoutMs=timeout_ms)
        return self.control("GET", "/__test/requests", query=query)

    def close(self):
        end_process(self.proc, 5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def main(test):
    need_tools("Xvfb", "dbus-daemon", "xwininfo", "xprop", "xdotool", "openbox", "xcompmgr")
    try:
        test()
    except Failure as e:
        print("FAILED:", e, file=sys.stderr, flush=True)
        sys.exit(1)
    print("passed", flush=True)
