// The overlay page as its tests start it: a fresh overlay over a fake socket, fake
// timers, a recording audio output and the page bridge, with readers of what it shows.
import { afterEach, beforeEach, expect, vi } from 'vitest';
import { createOverlay } from '../src/overlay/page.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';
import { FakeWebSocket, RecordingAudioContext, fakeApi, flush } from './overlayFakes.js';

export const SERVER = 'http://127.0.0.1:8787';
export const ME = { id: 'm-me', name: 'Me' };
export const BORIS = { id: 'm-boris', name: 'Boris' };
export const CHLOE = { id: 'm-chloe', name: 'Chloé' };

/** What each test case starts with; the setup below fills it afresh. */
export const t = { shell: null, api: null, errors: null, mounted: [] };

export function call(id, requester = BORIS, more = {}) {
  return { id, status: 'open', createdAt: '2026-01-01T00:00:00.000Z', requester, responses: [], ...more };
}

export function signIn(token = 'tok-1', serverUrl = SERVER) {
  localStorage.setItem('zelk_server_url', serverUrl);
  if (token === null) localStorage.removeItem('zelk_token');
  else localStorage.setItem('zelk_token', token);
}

/** A started overlay signed in (unless told otherwise), its first load done. */
export async function mount({ token = 'tok-1', serverUrl = SERVER, me = ME, calls = [] } = {}) {
  signIn(token, serverUrl);
  t.api = fakeApi({ me, calls });
  const overlay = made(createOverlay({ WebSocket: FakeWebSocket, AudioContext: RecordingAudioContext, api: t.api }));
  overlay.start();
  await flush();
  return overlay;
}

/** An overlay made by the test itself, stopped after it. */
export function made(overlay) {
  t.mounted.push(overlay);
  return overlay;
}

export function socket() {
  const live = FakeWebSocket.live();
  expect(live).toHaveLength(1);
  return live[0];
}

export const cards = () => [...document.querySelectorAll('#toasts > .toast')];
export const kinds = () => cards().map((c) => c.className);
export const texts = (selector) => [...document.querySelectorAll(selector)].map((e) => e.textContent);

/** The `interactive` values the page sent, in order. */
export function interactiveCalls() {
  return t.shell.log
    .filter(([kind, command]) => kind === 'invoke' && command === 'set_overlay_interactive')
    .map(([, , args]) => args.interactive);
}

/** The frequencies of the first note of every sound played, in order. */
export function soundsPlayed() {
  const context = RecordingAudioContext.made[0];
  if (!context) return [];
  const first = { 880: 'alertBeep', 523.25: 'successChime', 587.33: 'voiceChime', 1046.5: 'sentChime', 392: 'failedTone' };
  return context.oscillators.map((o) => first[o.frequency.events[0][1]]).filter(Boolean);
}

export function feedback(payload) {
  const cb = t.shell.log.find((e) => e[0] === 'invoke' && e[1] === 'event.listen' && e[2].event === 'alert-feedback');
  t.shell.deliver(cb[2].handler, { event: 'alert-feedback', id: 7, payload });
}

export function demoAlert(payload) {
  const cb = t.shell.log.find((e) => e[0] === 'invoke' && e[1] === 'event.listen' && e[2].event === 'demo-alert');
  t.shell.deliver(cb[2].handler, { event: 'demo-alert', id: 8, payload });
}

/** Registers the fresh page, fakes and timers around every case of the calling file. */
export function useOverlayPage() {
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    document.body.innerHTML = '<div id="toasts"></div>';
    FakeWebSocket.reset();
    RecordingAudioContext.reset();
    t.shell = installFakeShell();
    t.errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  afterEach(() => {
    for (const overlay of t.mounted) overlay.stop();
    t.mounted = [];
    vi.clearAllTimers();
    vi.useRealTimers();
    removeFakeShell();
    vi.restoreAllMocks();
  });
}
