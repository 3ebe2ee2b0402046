// Stand-ins for what the overlay page cannot have in a test: the server's live feed
// socket, the audio output and the server API. The page bridge is helpers/fakeShell.js.
import { vi } from 'vitest';

/** Lets promise callbacks run (they are not faked timers). */
export async function flush() {
  for (let i = 0; i < 5; i++) await Promise.resolve();
}

/** A WebSocket that the test drives: it opens when told, and records what happens. */
export class FakeWebSocket {
  static CONNECTING = 0;
  static OPEN = 1;
  static CLOSING = 2;
  static CLOSED = 3;
  /** @type {FakeWebSocket[]} */
  static made = [];

  static reset() {
    FakeWebSocket.made = [];
  }

  /** Sockets not yet closed. */
  static live() {
    return FakeWebSocket.made.filter((s) => s.readyState !== FakeWebSocket.CLOSED);
  }

  static last() {
    return FakeWebSocket.made[FakeWebSocket.made.length - 1];
  }

  constructor(url) {
    const parsed = new URL(url);
    if (parsed.protocol !== 'ws:' && parsed.protocol !== 'wss:') throw new SyntaxError(`bad socket address ${url}`);
    this.url = url;
    this.readyState = FakeWebSocket.CONNECTING;
    this.sent = [];
    this.closedBy = null;
    this.onopen = null;
    this.onmessage = null;
    this.onclose = null;
    this.onerror = null;
    FakeWebSocket.made.push(this);
  }

  send(data) {
    this.sent.push(data);
  }

  /** The page closes it; the close event follows as in a browser, not at once. */
  close() {
    if (this.readyState === FakeWebSocket.CLOSED) return;
    this.closedBy = this.closedBy ?? 'page';
    this.readyState = FakeWebSocket.CLOSED;
    Promise.resolve().then(() => this.onclose?.({ code: 1000 }));
  }

  // What the server does.
  open() {
    this.readyState = FakeWebSocket.OPEN;
    this.onopen?.({});
  }

  frame(data) {
    this.onmessage?.({ data: typeof data === 'string' ? data : JSON.stringify(data) });
  }

  serverClose(code = 1001) {
    this.closedBy = 'server';
    this.readyState = FakeWebSocket.CLOSED;
    this.onclose?.({ code });
  }

  fail() {
    this.onerror?.({});
  }
}

class RecordingParam {
  constructor(node, name) {
    this.node = node;
    this.name = name;
    this.events = [];
  }
  setValueAtTime(value, time) {
    this.events.push(['set', value, time]);
    return this;
  }
  exponentialRampToValueAtTime(value, time) {
    this.events.push(['exp', value, time]);
    return this;
  }
  linearRampToValueAtTime(value, time) {
    this.events.push(['linear', value, time]);
    return this;
  }
}

class RecordingNode {
  constructor(context, kind) {
    this.context = context;
    this.kind = kind;
    this.outputs = [];
  }
  connect(to) {
    this.outputs.push(to);
    return to;
  }
}

/**
 * An AudioContext that records the graph and schedule instead of sounding.
 * `RecordingAudioContext.failing` makes construction throw, as in a web view with no
 * audio output.
 */
export class RecordingAudioContext {
  /** @type {RecordingAudioContext[]} */
  static made = [];
  static failing = false;
  static startTime = 12.5;

  static reset() {
    RecordingAudioContext.made = [];
    RecordingAudioContext.failing = false;
  }

  constructor() {
    if (RecordingAudioContext.failing) throw new Error('no audio device');
    this.state = 'running';
    this.currentTime = RecordingAudioContext.startTime;
    this.destination = new RecordingNode(this, 'destination');
    this.oscillators = [];
    this.gains = [];
    RecordingAudioContext.made.push(this);
  }

  createOscillator() {
    const osc = new RecordingNode(this, 'oscillator');
    osc.type = 'sine';
    osc.frequency = new RecordingParam(osc, 'frequency');
    osc.startedAt = null;
    osc.stoppedAt = null;
    osc.start = (t) => {
      osc.startedAt = t;
    };
    osc.stop = (t) => {
      osc.stoppedAt = t;
    };
    this.oscillators.push(osc);
    return osc;
  }

  createGain() {
    const gain = new RecordingNode(this, 'gain');
    gain.gain = new RecordingParam(gain, 'gain');
    this.gains.push(gain);
    return gain;
  }

  resume() {
    this.state = 'running';
    return Promise.resolve();
  }

  close() {
    this.state = 'closed';
    return Promise.resolve();
  }

  /**
   * Every note played so far: wave, start, stop, and the frequency and gain schedules,
   * with times relative to the context's time when the sound was asked for.
   */
  notes(since = RecordingAudioContext.startTime) {
    const rel = (t) => Math.round((t - since) * 1e6) / 1e6;
    return this.oscillators.map((osc) => {
      const gain = osc.outputs[0];
      return {
        wave: osc.type,
        start: rel(osc.startedAt),
        stop: rel(osc.stoppedAt),
        frequency: osc.frequency.events.map(([kind, v, t]) => [kind, v, rel(t)]),
        gain: gain.gain.events.map(([kind, v, t]) => [kind, v, rel(t)]),
        toOutput: gain.kind === 'gain' && gain.outputs.length === 1 && gain.outputs[0] === this.destination,
      };
    });
  }
}

/** The server API calls the overlay makes, answering what the test says. */
export function fakeApi({ me = { id: 'm-me', name: 'Me' }, calls = [] } = {}) {
  return {
    me: vi.fn(() => (me instanceof Error ? Promise.reject(me) : Promise.resolve(me))),
    listCalls: vi.fn(() => (calls instanceof Error ? Promise.reject(calls) : Promise.resolve(calls))),
    respond: vi.fn(() => Promise.resolve(null)),
  };
}
