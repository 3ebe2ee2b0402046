#!/usr/bin/env python3
"""The main page's voice features in the real program: the speech model box drawn from
the native side's "voice-download-progress" events and a failed download; the voice
message of an alert recorded from a private PulseAudio's virtual microphone while
Control+Alt+Q is held, transcribed by a stand-in transcriber in the resource folder,
posted to the stand-in server and shown in a second member's overlay; the same road
with the real whisper-cli and a weightless model; a short press and the demo mode.

One case per run: test_voice_page.py progress | road | whisper | short."""
import json
import os
import shutil
import struct
import subprocess
import sys
import time
from pathlib import Path

from support import PROGRAM, REPO, SKIP, Desktop, Failure, Program, StandIn, check, main, need_tools, wait_for

KEY = "ctrl+alt+q"
MODEL_SIZE = 487601967
SENTENCE = "Two fighters are attacking me near the station, I need help."
PULSE = REPO / "tests" / "audio" / "private-pulse"
WHISPER_CLI = REPO / "resources" / "whisper" / "whisper-cli"

# Prints the known sentence, as the transcriber prints a transcript, and keeps what it
# was given: its arguments file and the size of the recording.
STAND_IN = """#!/usr/bin/env python3
import json, os, sys
args = open(sys.argv[1][1:], encoding="utf-8").read().split("\\n")
wav = args[args.index("-f") + 1]
with open(%r, "a") as f:
    f.write(json.dumps({"argv": sys.argv[1:], "args": args, "cwd": os.getcwd(), "wav_bytes": os.path.getsize(wav)}) + "\\n")
print("")
print("  %s  ")
"""


def app_dir(home):
    return home / ".config" / "com.vorn.zelk"


def sparse_model(home):
    """A file of the catalogue's size: the status counts the model as downloaded."""
    models = app_dir(home) / "models"
    models.mkdir(parents=True, exist_ok=True)
    with open(models / "ggml-small.bin", "wb") as f:
        f.truncate(MODEL_SIZE)


def weightless_model(home):
    """The tiny model's header, zero mel filters and a vocabulary of placeholder tokens,
    without tensors, which whisper.cpp loads as an empty model for tests; padded to the
    catalogue's size inside the vocabulary (tokens that only a decoded text would use)."""
    models = app_dir(home) / "models"
    models.mkdir(parents=True, exist_ok=True)
    path = models / "ggml-small.bin"
    tokens = [b" ", b" -", b" '"] + [f"w{i}".encode() for i in range(3, 50257)]
    head = struct.pack("<I", 0x67676D6C) + struct.pack("<11I", 51865, 1500, 384, 6, 4, 448, 384, 6, 4, 80, 1)
    head += struct.pack("<II", 80, 201) + bytes(80 * 201 * 4) + struct.pack("<I", len(tokens))
    plain = sum(4 + len(t) for t in tokens)
    # Tokens 1000 to 1464 carry the padding, each a run of zero bytes (holes on disk).
    padded = range(1000, 1465)
    spare = MODEL_SIZE - len(head) - plain + sum(len(tokens[i]) for i in padded)
    lengths = {i: spare // len(padded) for i in padded}
    lengths[padded[-1]] += spare - sum(lengths.values())
    with open(path, "wb") as f:
        f.write(head)
        for i, t in enumerate(tokens):
            if i in lengths:
                f.write(struct.pack("<I", lengths[i]))
                f.seek(lengths[i], os.SEEK_CUR)
            else:
                f.write(struct.pack("<I", len(t)) + t)
        f.truncate(f.tell())
    check(path.stat().st_size == MODEL_SIZE, "the weightless model has the catalogue's size")


def program_copy(d, transcriber):
    """The program in a folder of its own whose resource folder holds the transcriber."""
    folder = d.tmp / "program"
    (folder / "resources" / "whisper").mkdir(parents=True)
    exe = folder / "vorn-zelk"
    shutil.copy2(PROGRAM, exe)
    target = folder / "resources" / "whisper" / "whisper-cli"
    if isinstance(transcriber, Path):
        target.symlink_to(transcriber)
    else:
        target.write_text(transcriber)
        target.chmod(0o755)
    return exe


class Pulse:
    """The private PulseAudio with its virtual microphone, under the test's folder."""

    def __init__(self, d):
        self.dir = d.tmp / "pulse"
        out = subprocess.run([str(PULSE), "start", str(self.dir)], capture_output=True, text=True, timeout=60)
        if out.returncode != 0:
            raise Failure(f"the private PulseAudio did not start: {out.stderr}")
        self.env = dict(line.split("=", 1) for line in out.stdout.split())

    def speak(self, text):
        subprocess.run([str(PULSE), "speak", str(self.dir), text], check=True, capture_output=True, timeout=60)

    def recording_clients(self):
        """The programs that record from the sound server (its own modules left out)."""
        env = dict(os.environ, **self.env)
        out = subprocess.run(["pactl", "list", "short", "source-outputs"], env=env, capture_output=True, text=True,
                             timeout=30)
        rows = [l.split("\t") for l in out.stdout.splitlines() if l.strip()]
        return [r for r in rows if len(r) > 2 and r[2] != "-"]

    def close(self):
        subprocess.run([str(PULSE), "stop", str(self.dir)], capture_output=True, timeout=60)


class Member:
    """One copy of the program under a home of its own, signed in, with its pages."""

    def __init__(self, d, home, exe=None, env=None, url=None, token=None):
        self.d = d
        self.home = home
        e = dict(env or {})
        if home != d.home:
            e.update(HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"), XDG_CACHE_HOME=str(home / ".cache"),
                     XDG_DATA_HOME=str(home / ".local/share"))
        self.p = Program(d, env=e) if exe is None else ProgramAt(d, exe, e)
        self.p.started()
        self.wait_main("!!document.getElementById('voiceModelStatus').textContent", "the model's status")
        if url is not None:
            self.js(f"""localStorage.setItem('zelk_server_url', {json.dumps(url)});
                        localStorage.setItem('zelk_token', {json.dumps(token)}); return null""")
            self.reload()

    def js(self, body, label="main"):
        return self.p.eval(label, body)

    def text(self, id_):
        return self.js(f"return document.getElementById({json.dumps(id_)}).textContent")

    def shown(self, id_):
        return self.js(f"return !document.getElementById({json.dumps(id_)}).classList.contains('hidden')")

    def wait_main(self, expr, what, label="main", timeout=30):
        return wait_for(lambda: self.js(f"return {expr}", label), what, timeout)

    def translate(self, key, values=None):
        """The page's own text for a key, from the shared module the page loaded."""
        return self.js(f"""
          const m = await import(document.querySelector('link[rel=modulepreload]').href);
          return m.translate({json.dumps(key)}, {json.dumps(values or {})});""")

    def reload(self):
        loaded = len(self.p.events)
        self.js("location.reload(); return null")
        wait_for(lambda: any(e["event"] == "loaded" and e.get("label") == "main" for e in self.p.events[loaded:]),
                 "the main page to load again")
        self.wait_main("!!document.getElementById('voiceModelStatus').textContent", "the model's status again")

    def voice_status(self):
        return self.js("const e = document.getElementById('voiceAlertStatus'); return [e.textContent, e.className]")

    def stop(self):
        self.p.stop()


class ProgramAt(Program):
    """The program started from another copy of its executable."""

    def __init__(self, d, exe, env):
        import support
        saved = support.PROGRAM
        support.PROGRAM = str(exe)
        try:
            super().__init__(d, env=env)
        finally:
            support.PROGRAM = saved


def press_and_hold(d, seconds, during=None):
    """Holds the alert key for at least `seconds`, running `during` while it is down."""
    start = time.monotonic()
    d.run(["xdotool", "keydown", KEY])
    try:
        if during:
            during()
        rest = seconds - (time.monotonic() - start)
        if rest > 0:
            time.sleep(rest)
    finally:
        d.run(["xdotool", "keyup", KEY])


def test_progress():
    with Desktop() as d, StandIn() as s:
        m = Member(d, d.home)
        missing = m.translate("voice.modelMissing", {"size": 465})
        check(m.text("voiceModelStatus") == missing, f"no model: {missing!r}")
        check(m.shown("voiceDownloadBtn") and not m.shown("voiceProgress"), "the download button, no progress bar")
        check(m.js("return document.getElementById('voiceTalkBtn').disabled") is True, "the voice test waits for the model")

        total = MODEL_SIZE
        for downloaded, text, width in [
            (0, "0% · 0 / 465 MB", "0%"),
            (262144, "0% · 0 / 465 MB", "0%"),
            (97520393, "19% · 93 / 465 MB", "19%"),
            (97520394, "20% · 93 / 465 MB", "20%"),
            (365701476, "75% · 349 / 465 MB", "75%"),
            (total, "100% · 465 / 465 MB", "100%"),
        ]:
            r = m.p.request("emit", label=None, event="voice-download-progress",
                            payload={"model": "small", "downloaded": downloaded, "total": total})
            check(r["ok"], f"the native side emits {downloaded} of {total}")
            got = m.wait_main(f"""(() => {{
                const t = document.getElementById('voiceProgressText').textContent;
                const w = document.getElementById('voiceProgressBar').style.width;
                return t === {json.dumps(text)} ? [t, w] : null; }})()""", f"the progress {text}")
            check(got == [text, width] and m.shown("voiceProgress"), f"shown: {text}, the bar {width} wide")
            check(m.text("voiceModelStatus") == m.translate("voice.downloading"), "the status says downloading")
        bar = m.js("return document.getElementById('voiceProgressBar').getBoundingClientRect().width / "
                   "document.getElementById('voiceProgressBar').parentElement.getBoundingClientRect().width")
        check(abs(bar - 1) < 0.01, f"the bar fills its track at 100 % ({bar:.2f})")

        # A download that fails before any request: the models folder cannot be made.
        m.reload()
        (app_dir(d.home)).mkdir(parents=True, exist_ok=True)
        (app_dir(d.home) / "models").write_text("in the way")
        s.control("DELETE", "/__test/requests")
        # The page names neither the model's address nor the model: an address it sends is not used.
        answer = m.js(f"""try {{ return [true, await window.__shell.invoke('voice_download_model',
                              {{url: {json.dumps(s.url + '/files/ggml-small.bin')}}})]; }}
                         catch (e) {{ return [false, String(e)]; }}""")
        check(answer[0] is False and answer[1].startswith("cannot create "), f"a download the page asks for: {answer}")
        check(s.requests() == [], "nothing was fetched from an address the page gave")
        m.js("document.getElementById('voiceDownloadBtn').click(); return null")
        failed = f"{missing} {m.translate('voice.downloadFailed')}"
        m.wait_main(f"document.getElementById('voiceModelStatus').textContent === {json.dumps(failed)}",
                    "the failure text")
        check(m.shown("voiceDownloadBtn") and not m.js("return document.getElementById('voiceDownloadBtn').disabled"),
              "the download button stays, enabled")
        check(not m.shown("voiceProgress"), "no progress bar after the failure")

        (app_dir(d.home) / "models").unlink()
        sparse_model(d.home)
        m.reload()
        check(m.text("voiceModelStatus") == m.translate("voice.modelReady"), "a complete model: ready")
        check(not m.shown("voiceDownloadBtn") and m.text("voiceTalkBtn") == m.translate("voice.hold"),
              "no download button, the voice test offered")
        m.stop()


def message_posts(s, since=0):
    return [r for r in s.requests(method="POST") if r["path"].endswith("/message") and r["seq"] > since]


def test_road():
    need_tools("pulseaudio", "pactl", "paplay", "espeak-ng")
    with Desktop() as d, StandIn() as s:
        pulse = Pulse(d)
        try:
            record = d.tmp / "transcriber.jsonl"
            exe = program_copy(d, STAND_IN % (str(record), SENTENCE))
            sparse_model(d.home)
            boris = s.session("m-boris")
            chloe = s.session("m-chloe")
            a = Member(d, d.home, exe=exe, env=pulse.env, url=s.url, token=boris)
            b = Member(d, d.tmp / "home-b", env=pulse.env, url=s.url, token=chloe)
            s.control("GET", "/__test/feed", query={"count": 2, "timeoutMs": 20000})
            check(a.text("voiceModelStatus") == a.translate("voice.modelReady"), "member A's model is ready")
            s.control("DELETE", "/__test/requests")

            def during():
                s.requests(path="/api/zelk", method="POST", count=1, timeout_ms=10000)
                wait_for(pulse.recording_clients, "the program to record while the key is held")
                # Member B answers from the overlay's toast of A's call.
                b.wait_main("[...document.querySelectorAll('button')].some((x) => x.textContent === 'On my way')",
                            "B's overlay shows A's call", label="overlay")
                b.js("[...document.querySelectorAll('button')].find((x) => x.textContent === 'On my way').click();"
                     "return null", label="overlay")
                pulse.speak("Two fighters are attacking me near the station")

            press_and_hold(d, 2.0, during)
            posts = wait_for(lambda: message_posts(s), "the message line at the server", timeout=30)
            calls = s.requests(path="/api/zelk", method="POST")
            check(len(calls) == 1, "one alert request")
            call_id = s.control("GET", "/__test/state")["calls"][0]["id"]
            check(posts[0]["path"] == f"/api/zelk/{call_id}/message", "the line goes to the press's call")
            check(posts[0]["seq"] > calls[0]["seq"], "the call first, then its message line")
            check(json.loads(posts[0]["body"]) == {"text": SENTENCE, "lang": "en"}, f"the line {posts[0]['body']}")
            sent = a.translate("voiceAlert.sent", {"text": SENTENCE})
            wait_for(lambda: a.voice_status() == [sent, "voice-alert-status ok"], "A's page says it was sent")

            run = [json.loads(l) for l in record.read_text().splitlines()]
            check(len(run) == 1, "the transcriber ran once")
            args = run[0]["args"]
            check(args[:6] == ["-m", "ggml-small.bin", "-f", args[3], "-l", "en"] and args[3].endswith(".wav"),
                  f"the transcriber's arguments {args[:8]}")
            check(run[0]["wav_bytes"] > 44 + 2 * 16000 * 1, f"a recording of over a second ({run[0]['wav_bytes']} bytes)")
            left = sorted(p.name for p in (app_dir(d.home) / "models").iterdir())
            check(left == ["ggml-small.bin"], f"the recording's files are gone ({left})")

            toast = b.wait_main(f"""(() => {{
                const t = [...document.querySelectorAll('.toast.voice')].map((e) => e.textContent);
                return t.some((x) => x.includes({json.dumps(SENTENCE)})) ? t : null; }})()""",
                                "B's overlay shows the voice toast", label="overlay")
            check(any("Boris" in t for t in toast), f"the voice toast names the member: {toast}")
            a.stop()
            b.stop()
        finally:
            pulse.close()


def test_whisper():
    need_tools("pulseaudio", "pactl", "paplay", "espeak-ng")
    if not WHISPER_CLI.is_file():
        print(f"skipped: no {WHISPER_CLI} (run scripts/fetch-whisper)", file=sys.stderr)
        sys.exit(SKIP)
    with Desktop() as d, StandIn() as s:
        pulse = Pulse(d)
        try:
            exe = program_copy(d, WHISPER_CLI)
            weightless_model(d.home)
            a = Member(d, d.home, exe=exe, env=pulse.env, url=s.url, token=s.session("m-boris"))
            check(a.text("voiceModelStatus") == a.translate("voice.modelReady"), "the weightless model counts as there")

            # The voice test: the button held while speech plays, then released.
            a.js("""const b = document.getElementById('voiceTalkBtn');
                    b.dispatchEvent(new PointerEvent('pointerdown', {button: 0, pointerId: 1, bubbles: true}));
                    return null""")
            a.wait_main("document.getElementById('voiceTalkBtn').classList.contains('recording')", "the test records")
            pulse.speak("I need help at the station")
            a.js("""document.getElementById('voiceTalkBtn').dispatchEvent(
                      new PointerEvent('pointerup', {button: 0, pointerId: 1, bubbles: true})); return null""")
            no_speech = a.translate("voice.noSpeech")
            a.wait_main(f"document.getElementById('voiceResultText').textContent === {json.dumps(no_speech)}",
                        "the voice test's no-speech text", timeout=120)
            check(a.js("return document.getElementById('voiceResultText').className") == "muted", "in grey")
            times = a.text("voiceResultTimes")
            check(times.startswith("Audio ") and " · transcription " in times, f"the times: {times}")
            check(s.requests(method="POST") == [], "the voice test sends nothing to the server")

            # The alert: the empty transcript is not sent.
            press_and_hold(d, 2.0, lambda: pulse.speak("Two fighters near the station"))
            filtered = a.translate("voiceAlert.filtered")
            wait_for(lambda: a.voice_status()[0] == filtered, "the alert's voice line says nothing was heard", 120)
            check(len(s.requests(path="/api/zelk", method="POST")) == 1, "the alert itself went out")
            check(message_posts(s) == [], "no message line")
            a.stop()
        finally:
            pulse.close()


def transcriber_runs(record):
    return [json.loads(l) for l in record.read_text().splitlines()] if record.exists() else []


def short_press(d, a, s, record, tries=3):
    """Taps the alert key: a recording under 400 ms is neither transcribed nor posted. A
    loaded machine may record a tap for longer, which is then transcribed as any press
    (checked); the tap is tried again, a bounded number of times."""
    busy = {a.translate("voiceAlert.recording"), a.translate("voiceAlert.transcribing")}
    for _ in range(tries):
        runs = len(transcriber_runs(record))
        seen = s.requests()
        last = seen[-1]["seq"] if seen else 0
        a.js("document.getElementById('voiceAlertStatus').className = 'before-tap'; return null")
        d.run(["xdotool", "key", KEY])

        def outcome():
            text, cls = a.voice_status()
            return None if cls == "before-tap" or text in busy else [text, cls]
        final = wait_for(outcome, "the tap's voice line to settle", timeout=30)
        if final == ["", "voice-alert-status info hidden"]:
            check(message_posts(s, last) == [] and len(transcriber_runs(record)) == runs,
                  "a press under 400 ms: nothing transcribed or posted")
            return
        after = transcriber_runs(record)[runs:]
        check(len(after) == 1 and after[0]["wav_bytes"] >= 44 + 2 * 6400,
              f"a tap recorded for 400 ms or more is transcribed ({final}, {after})")
        print("note: the tap recorded 400 ms or more; tapping again", flush=True)
    raise Failure(f"no tap of {tries} recorded under 400 ms")


def test_short():
    """A short press and the demo mode, with the stand-in transcriber."""
    need_tools("pulseaudio", "pactl", "paplay", "espeak-ng")
    with Desktop() as d, StandIn() as s:
        pulse = Pulse(d)
        try:
            record = d.tmp / "transcriber.jsonl"
            exe = program_copy(d, STAND_IN % (str(record), SENTENCE))
            sparse_model(d.home)
            a = Member(d, d.home, exe=exe, env=pulse.env, url=s.url, token=s.session("m-boris"))
            s.control("DELETE", "/__test/requests")
            short_press(d, a, s, record)

            # The demo mode: no account, and the key records nothing.
            a.js("localStorage.removeItem('zelk_token'); localStorage.setItem('zelk_demo', '1'); return null")
            a.reload()
            seen = []
            press_and_hold(d, 1.5, lambda: (time.sleep(0.7), seen.append(pulse.recording_clients())))
            check(seen == [[]], f"in demo mode the microphone is not opened ({seen})")
            check(a.voice_status()[0] == "", "no voice line in demo mode")
            a.stop()
        finally:
            pulse.close()


CASES = {"progress": test_progress, "road": test_road, "whisper": test_whisper, "short": test_short}

if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print(f"usage: {sys.argv[0]} {'|'.join(CASES)}", file=sys.stderr)
        sys.exit(2)
    need_tools("node")
    main(CASES[sys.argv[1]])
