// The overlay page: live feed, toasts and their timers, native events, the demo, and
// the window's click-through, with a fake socket, fake timers and a recording audio output.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createOverlay, lifetimes } from '../src/overlay/page.js';
import { feedbackReasonText, singleLineCall, textWithBoldName } from '../src/overlay/view.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';
import { FakeWebSocket, RecordingAudioContext, fakeApi, flush } from './overlayFakes.js';

const SERVER = 'http://127.0.0.1:8787';
const ME = { id: 'm-me', name: 'Me' };
const BORIS = { id: 'm-boris', name: 'Boris' };
const CHLOE = { id: 'm-chloe', name: 'Chloé' };

let shell;
let api;
let errors;
let mounted = [];

function call(id, requester = BORIS, more = {}) {
  return { id, status: 'open', createdAt: '2026-01-01T00:00:00.000Z', requester, responses: [], ...more };
}

function signIn(token = 'tok-1', serverUrl = SERVER) {
  localStorage.setItem('zelk_server_url', serverUrl);
  if (token === null) localStorage.removeItem('zelk_token');
  else localStorage.setItem('zelk_token', token);
}

/** A started overlay signed in (unless told otherwise), its first load done. */
async function mount({ token = 'tok-1', serverUrl = SERVER, me = ME, calls = [] } = {}) {
  signIn(token, serverUrl);
  api = fakeApi({ me, calls });
  const overlay = made(createOverlay({ WebSocket: FakeWebSocket, AudioContext: RecordingAudioContext, api }));
  overlay.start();
  await flush();
  return overlay;
}

/** An overlay made by the test itself, stopped after it. */
function made(overlay) {
  mounted.push(overlay);
  return overlay;
}

function socket() {
  const live = FakeWebSocket.live();
  expect(live).toHaveLength(1);
  return live[0];
}

const cards = () => [...document.querySelectorAll('#toasts > .toast')];
const kinds = () => cards().map((c) => c.className);
const texts = (selector) => [...document.querySelectorAll(selector)].map((e) => e.textContent);

/** The `interactive` values the page sent, in order. */
function interactiveCalls() {
  return shell.log
    .filter(([kind, command]) => kind === 'invoke' && command === 'set_overlay_interactive')
    .map(([, , args]) => args.interactive);
}

/** The frequencies of the first note of every sound played, in order. */
function soundsPlayed() {
  const context = RecordingAudioContext.made[0];
  if (!context) return [];
  const first = { 880: 'alertBeep', 523.25: 'successChime', 587.33: 'voiceChime', 1046.5: 'sentChime', 392: 'failedTone' };
  return context.oscillators.map((o) => first[o.frequency.events[0][1]]).filter(Boolean);
}

function feedback(payload) {
  const cb = shell.log.find((e) => e[0] === 'invoke' && e[1] === 'event.listen' && e[2].event === 'alert-feedback');
  shell.deliver(cb[2].handler, { event: 'alert-feedback', id: 7, payload });
}

function demoAlert(payload) {
  const cb = shell.log.find((e) => e[0] === 'invoke' && e[1] === 'event.listen' && e[2].event === 'demo-alert');
  shell.deliver(cb[2].handler, { event: 'demo-alert', id: 8, payload });
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  document.body.innerHTML = '<div id="toasts"></div>';
  FakeWebSocket.reset();
  RecordingAudioContext.reset();
  shell = installFakeShell();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  for (const overlay of mounted) overlay.stop();
  mounted = [];
  vi.clearAllTimers();
  vi.useRealTimers();
  removeFakeShell();
  vi.restoreAllMocks();
});

describe('start', () => {
  it('subscribes to "demo-alert", then "alert-feedback", makes the window click-through, then connects', async () => {
    await mount();
    const calls = shell.log.filter((e) => e[0] === 'invoke').map(([, command, args]) => [command, args.event ?? args.interactive]);
    expect(calls).toEqual([
      ['event.listen', 'demo-alert'],
      ['event.listen', 'alert-feedback'],
      ['set_overlay_interactive', false],
    ]);
    expect(socket().url).toBe('ws://127.0.0.1:8787/ws?token=tok-1');
    expect(api.me).toHaveBeenCalledOnce();
    expect(api.listCalls).toHaveBeenCalledOnce();
  });

  it.each([
    ['demo-alert', 'demo listener failed'],
    ['alert-feedback', 'alert feedback listener failed'],
  ])('a failed subscription to %s is logged and the feed still opens', async (event, text) => {
    shell = installFakeShell({
      answer: (command, args) => (command === 'event.listen' && args.event === event ? Promise.reject('no') : 1),
    });
    await mount();
    expect(errors).toHaveBeenCalledWith(text, 'no');
    expect(FakeWebSocket.live()).toHaveLength(1);
  });

  it('with no stored token opens no socket, asks the server nothing, and tries every 3,000 ms', async () => {
    await mount({ token: null });
    expect(FakeWebSocket.made).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(9_000);
    expect(FakeWebSocket.made).toHaveLength(0);
    expect(api.me).not.toHaveBeenCalled();
  });
});

describe('the connection', () => {
  it('after the server closes the socket, tries again 3,000 ms later, each time', async () => {
    await mount();
    for (let round = 1; round <= 3; round++) {
      socket().serverClose();
      await vi.advanceTimersByTimeAsync(lifetimes.retry - 1);
      expect(FakeWebSocket.live()).toHaveLength(0);
      await vi.advanceTimersByTimeAsync(1);
      expect(FakeWebSocket.live()).toHaveLength(1);
      expect(FakeWebSocket.made).toHaveLength(round + 1);
    }
  });

  it('a socket error closes the socket, and the next attempt comes 3,000 ms later', async () => {
    await mount();
    const first = socket();
    first.fail();
    expect(first.closedBy).toBe('page');
    await flush();
    await vi.advanceTimersByTimeAsync(lifetimes.retry);
    expect(FakeWebSocket.made).toHaveLength(2);
  });

  it('a close after the stored sign-in changed reconnects at once, with the new token', async () => {
    await mount();
    localStorage.setItem('zelk_token', 'tok-2');
    socket().serverClose();
    await vi.advanceTimersByTimeAsync(0);
    expect(socket().url).toBe('ws://127.0.0.1:8787/ws?token=tok-2');
  });

  it.each([
    ['the 1,000 ms check', () => {}, 1_000],
    ['a storage notification of zelk_token', () => window.dispatchEvent(new StorageEvent('storage', { key: 'zelk_token' })), 0],
    ['a storage notification of zelk_server_url', () => window.dispatchEvent(new StorageEvent('storage', { key: 'zelk_server_url' })), 0],
    ['a notification that the storage was cleared', () => window.dispatchEvent(new StorageEvent('storage', { key: null })), 0],
  ])('a sign-in in the main page is followed through %s', async (_what, notify, wait) => {
    await mount({ token: null });
    localStorage.setItem('zelk_token', 'tok-new');
    notify();
    await vi.advanceTimersByTimeAsync(wait);
    expect(socket().url).toBe('ws://127.0.0.1:8787/ws?token=tok-new');
    expect(FakeWebSocket.made).toHaveLength(1);
  });

  it('a notification of another key changes nothing', async () => {
    await mount();
    localStorage.setItem('zelk_token', 'tok-2');
    window.dispatchEvent(new StorageEvent('storage', { key: 'zelk_lang' }));
    await flush();
    expect(FakeWebSocket.made).toHaveLength(1);
  });

  it('a changed sign-in closes the old socket and opens one new one; the old close schedules nothing', async () => {
    await mount();
    const old = socket();
    localStorage.setItem('zelk_server_url', 'https://zelk.example.org/some/path');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(old.closedBy).toBe('page');
    expect(socket().url).toBe('wss://zelk.example.org/ws?token=tok-1');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(FakeWebSocket.made).toHaveLength(2);
  });

  it('a sign-out closes the feed within a second and opens none; the cards stay', async () => {
    await mount();
    socket().frame({ type: 'zelk:new', call: call('c1') });
    localStorage.removeItem('zelk_token');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(FakeWebSocket.live()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(9_000);
    expect(FakeWebSocket.live()).toHaveLength(0);
    expect(kinds()).toEqual(['toast alert']);
  });

  it('an address that gives no socket address ends the attempt with no retry, until the sign-in changes', async () => {
    await mount({ serverUrl: 'not a url' });
    expect(FakeWebSocket.made).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(FakeWebSocket.made).toHaveLength(0);
    localStorage.setItem('zelk_server_url', SERVER);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(FakeWebSocket.live()).toHaveLength(1);
  });

  it.each([
    ['text that is not JSON', '{"type": "zelk:new", '],
    ['JSON that is not an object', '[1, 2]'],
    ['a "zelk:new" without a call', '{"type":"zelk:new"}'],
  ])('a frame of %s is logged and the socket stays open', async (_what, text) => {
    const overlay = await mount();
    const open = socket();
    open.frame(text);
    expect(errors).toHaveBeenCalledWith('overlay onmessage failed', expect.any(Error));
    expect(open.closedBy).toBeNull();
    open.frame({ type: 'zelk:new', call: call('c1') });
    expect(overlay.state.alertToasts.has('c1')).toBe(true);
  });

  it('the overlay sends nothing on the socket', async () => {
    await mount();
    socket().open();
    socket().frame({ type: 'zelk:new', call: call('c1') });
    document.querySelector('.go').click();
    expect(socket().sent).toEqual([]);
  });
});

describe('the initial load', () => {
  it('remembers the member, the calls, their line counts and the calls the member answered, and shows nothing', async () => {
    const answered = call('c2', CHLOE, { message: 'a\n\nb', responses: [{ member: ME }] });
    const overlay = await mount({ calls: [call('c1'), answered] });
    expect(overlay.state.memberId).toBe('m-me');
    expect([...overlay.state.knownCalls.keys()]).toEqual(['c1', 'c2']);
    expect(Object.fromEntries(overlay.state.lineCounts)).toEqual({ c1: 0, c2: 3 });
    expect([...overlay.state.answeredCalls]).toEqual(['c2']);
    expect(cards()).toEqual([]);
  });

  it('copies a listed call onto the known record that a toast already holds', async () => {
    const overlay = await mount({ token: null });
    signIn('tok-1');
    api.listCalls.mockImplementation(() => new Promise(() => {}));
    await vi.advanceTimersByTimeAsync(1_000);
    socket().frame({ type: 'zelk:new', call: call('c1') });
    const shown = overlay.state.alertToasts.get('c1');
    api.listCalls.mockResolvedValue([call('c1', BORIS, { responses: [{ member: CHLOE }] })]);
    await overlay.loadKnownCalls('tok-1');
    expect(overlay.state.knownCalls.get('c1')).toBe(shown);
    expect(shown.responses).toEqual([{ member: CHLOE }]);
  });

  it.each([
    ['me', 'me'],
    ['listCalls', 'listCalls'],
  ])('when %s fails nothing changes', async (_what, failing) => {
    signIn();
    api = fakeApi();
    api[failing].mockRejectedValue(new TypeError('Failed to fetch'));
    const overlay = made(createOverlay({ WebSocket: FakeWebSocket, AudioContext: RecordingAudioContext, api }));
    overlay.start();
    await flush();
    expect(overlay.state.memberId).toBeUndefined();
    expect(overlay.state.knownCalls.size).toBe(0);
    expect(FakeWebSocket.live()).toHaveLength(1);
  });

  it('a load made for an earlier sign-in does not name the member', async () => {
    signIn('tok-1');
    let answerOld;
    api = fakeApi();
    api.me.mockImplementationOnce(() => new Promise((resolve) => (answerOld = resolve)));
    const overlay = made(createOverlay({ WebSocket: FakeWebSocket, AudioContext: RecordingAudioContext, api }));
    overlay.start();
    localStorage.setItem('zelk_token', 'tok-2');
    api.me.mockResolvedValue(CHLOE);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(overlay.state.memberId).toBe('m-chloe');
    answerOld(ME);
    await flush();
    expect(overlay.state.memberId).toBe('m-chloe');
  });
});

describe('live feed messages change the state', () => {
  const c1 = () => call('c1', BORIS, { message: 'one' });
  it.each([
    [
      'zelk:new shows the call and beeps',
      [],
      { type: 'zelk:new', call: call('c1', BORIS, { message: 'a\nb' }) },
      { alerts: ['c1'], known: ['c1'], lines: { c1: 2 }, sounds: ['alertBeep'], interactive: true },
    ],
    [
      "zelk:new shows the member's own call too",
      [],
      { type: 'zelk:new', call: call('c9', ME) },
      { alerts: ['c9'], known: ['c9'], lines: { c9: 0 }, sounds: ['alertBeep'], interactive: true },
    ],
    [
      'zelk:message of an unknown call is ignored',
      [],
      { type: 'zelk:message', callId: 'nope', message: 'x', messageLang: 'en' },
      { alerts: [], known: [], lines: {}, sounds: [], interactive: false },
    ],
    [
      'zelk:message updates the known call and its line count',
      [{ type: 'zelk:new', call: c1() }],
      { type: 'zelk:message', callId: 'c1', message: 'one\ntwo', messageLang: 'de' },
      { alerts: ['c1'], known: ['c1'], lines: { c1: 2 }, sounds: ['alertBeep'], interactive: true, message: ['one\ntwo', 'de'] },
    ],
    [
      'zelk:translation of a known call replaces its translations',
      [{ type: 'zelk:new', call: c1() }],
      { type: 'zelk:translation', callId: 'c1', translations: { es: ['uno'] } },
      { alerts: ['c1'], known: ['c1'], lines: { c1: 1 }, sounds: ['alertBeep'], interactive: true, translations: { es: ['uno'] } },
    ],
    [
      'zelk:translation of an unknown call is ignored',
      [],
      { type: 'zelk:translation', callId: 'c1', translations: { es: ['uno'] } },
      { alerts: [], known: [], lines: {}, sounds: [], interactive: false },
    ],
    [
      'zelk:closed removes the toast and forgets answers, dismissals and line counts, not the call',
      [{ type: 'zelk:new', call: c1() }],
      { type: 'zelk:closed', callId: 'c1' },
      { alerts: [], known: ['c1'], lines: {}, sounds: ['alertBeep'], interactive: false },
    ],
    [
      "zelk:response by the member removes the call's toast and marks it answered",
      [{ type: 'zelk:new', call: c1() }],
      { type: 'zelk:response', callId: 'c1', requesterId: 'm-boris', response: { member: ME } },
      { alerts: [], known: ['c1'], lines: { c1: 1 }, sounds: ['alertBeep'], interactive: false, answered: ['c1'], responses: [{ member: ME }] },
    ],
    [
      "zelk:response by another member to the member's call gives a success toast",
      [{ type: 'zelk:new', call: call('c2', ME) }],
      { type: 'zelk:response', callId: 'c2', requesterId: 'm-me', response: { member: BORIS } },
      { alerts: ['c2'], known: ['c2'], lines: { c2: 0 }, sounds: ['alertBeep', 'successChime'], interactive: true, success: ['Boris'] },
    ],
    [
      'zelk:response by another member to another call changes nothing',
      [{ type: 'zelk:new', call: c1() }],
      { type: 'zelk:response', callId: 'c1', requesterId: 'm-boris', response: { member: CHLOE } },
      { alerts: ['c1'], known: ['c1'], lines: { c1: 1 }, sounds: ['alertBeep'], interactive: true, responses: [] },
    ],
    [
      'a frame of another type is ignored',
      [],
      { type: 'zelk:stats', callId: 'c1' },
      { alerts: [], known: [], lines: {}, sounds: [], interactive: false },
    ],
  ])('%s', async (_name, before, message, expected) => {
    const overlay = await mount();
    for (const frame of before) socket().frame(frame);
    socket().frame(message);
    const s = overlay.state;
    expect([...s.alertToasts.keys()]).toEqual(expected.alerts);
    expect([...s.knownCalls.keys()]).toEqual(expected.known);
    expect(Object.fromEntries(s.lineCounts)).toEqual(expected.lines);
    expect(soundsPlayed()).toEqual(expected.sounds);
    expect(interactiveCalls().at(-1)).toBe(expected.interactive);
    expect([...s.answeredCalls]).toEqual(expected.answered ?? []);
    expect([...s.successToasts.values()]).toEqual(expected.success ?? []);
    const known = s.knownCalls.get(message.callId ?? message.call?.id);
    if (expected.message) expect([known.message, known.messageLang]).toEqual(expected.message);
    if (expected.translations) expect(known.translations).toEqual(expected.translations);
    if (expected.responses) expect(known.responses).toEqual(expected.responses);
    expect(errors).not.toHaveBeenCalled();
  });

  it('zelk:new twice for one call: one card in its first place, the newer record, a fresh 60,000 ms, a second beep', async () => {
    await mount();
    socket().frame({ type: 'zelk:new', call: call('c1', BORIS) });
    socket().frame({ type: 'zelk:new', call: call('c2', CHLOE) });
    await vi.advanceTimersByTimeAsync(30_000);
    socket().frame({ type: 'zelk:new', call: call('c1', { id: 'm-boris', name: 'Boris Renamed' }) });
    expect(texts('.toast-requester')).toEqual(['Boris Renamed needs help', 'Chloé needs help']);
    expect(soundsPlayed()).toEqual(['alertBeep', 'alertBeep', 'alertBeep']);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(texts('.toast-requester')).toEqual(['Boris Renamed needs help']);
    await vi.advanceTimersByTimeAsync(29_999);
    expect(cards()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(cards()).toHaveLength(0);
  });

  it('the member answering their own call: the toast goes and a success toast with their own name comes', async () => {
    await mount();
    socket().frame({ type: 'zelk:new', call: call('c1', ME) });
    socket().frame({ type: 'zelk:response', callId: 'c1', requesterId: 'm-me', response: { member: ME } });
    expect(kinds()).toEqual(['toast success']);
    expect(texts('.toast-success-text')).toEqual(['Me is coming to help you']);
  });

  it('without a member id (failed load) responses mark nothing and give no success toast', async () => {
    const overlay = await mount({ me: new TypeError('Failed to fetch') });
    socket().frame({ type: 'zelk:new', call: call('c1', ME) });
    socket().frame({ type: 'zelk:response', callId: 'c1', requesterId: 'm-me', response: { member: BORIS } });
    socket().frame({ type: 'zelk:response', callId: 'c1', requesterId: 'm-me', response: { member: ME } });
    expect(overlay.state.successToasts.size).toBe(0);
    expect(overlay.state.answeredCalls.size).toBe(0);
    expect(kinds()).toEqual(['toast alert']);
  });

  it('a response by the member is added to the known call only once', async () => {
    const overlay = await mount({ calls: [call('c1', BORIS, { responses: [{ member: ME }] })] });
    socket().frame({ type: 'zelk:response', callId: 'c1', requesterId: 'm-boris', response: { member: ME } });
    expect(overlay.state.knownCalls.get('c1').responses).toEqual([{ member: ME }]);
  });
});

describe('voice toasts', () => {
  async function answeredCall(extra = {}) {
    const overlay = await mount({ calls: [call('c1', BORIS, { message: 'first', responses: [{ member: ME }], ...extra })] });
    return overlay;
  }

  it('a "zelk:message" that adds two lines to an answered call gives two voice toasts and one chime', async () => {
    const overlay = await answeredCall();
    socket().frame({ type: 'zelk:message', callId: 'c1', message: 'first\nsecond\nthird', messageLang: 'en' });
    expect([...overlay.state.voiceToasts.values()]).toEqual([
      { callId: 'c1', line: 1 },
      { callId: 'c1', line: 2 },
    ]);
    expect(soundsPlayed()).toEqual(['voiceChime']);
    expect(kinds()).toEqual(['toast voice', 'toast voice']);
    expect(texts('.toast-voice-from')).toEqual(['🎙 Boris says:', '🎙 Boris says:']);
    expect(texts('.toast.voice .toast-message')).toEqual(['second', 'third']);
    expect(interactiveCalls().at(-1)).toBe(false);
  });

  it('a call dismissed in the overlay gives no voice toast, even once answered in the main page', async () => {
    const overlay = await mount();
    socket().frame({ type: 'zelk:new', call: call('c1', BORIS, { message: 'first' }) });
    document.querySelector('.dismiss').click();
    socket().frame({ type: 'zelk:response', callId: 'c1', requesterId: 'm-boris', response: { member: ME } });
    socket().frame({ type: 'zelk:message', callId: 'c1', message: 'first\nsecond', messageLang: 'en' });
    expect(overlay.state.voiceToasts.size).toBe(0);
    expect(soundsPlayed()).toEqual(['alertBeep']);
    expect(cards()).toEqual([]);
  });

  it('lines that arrive while the alert toast shows are drawn in it and never give voice toasts later', async () => {
    const overlay = await mount();
    socket().frame({ type: 'zelk:new', call: call('c1', BORIS, { message: 'first' }) });
    socket().frame({ type: 'zelk:message', callId: 'c1', message: 'first\nsecond', messageLang: 'en' });
    expect(texts('.toast.alert .message-line')).toEqual(['first', 'second']);
    document.querySelector('.go').click();
    socket().frame({ type: 'zelk:message', callId: 'c1', message: 'first\nsecond\nthird', messageLang: 'en' });
    expect([...overlay.state.voiceToasts.values()]).toEqual([{ callId: 'c1', line: 2 }]);
  });

  it('a message that does not grow gives no voice toast', async () => {
    const overlay = await answeredCall();
    socket().frame({ type: 'zelk:message', callId: 'c1', message: 'first', messageLang: 'en' });
    expect(overlay.state.voiceToasts.size).toBe(0);
  });

  it('a voice toast shows the line in the viewer language with the original below', async () => {
    localStorage.setItem('zelk_lang', 'es');
    await answeredCall({ translations: { es: ['primero', 'segundo'], fr: [null] } });
    socket().frame({ type: 'zelk:message', callId: 'c1', message: 'first\nsecond', messageLang: 'en' });
    expect(texts('.toast.voice .message-main')).toEqual(['segundo']);
    expect(texts('.toast.voice .message-original')).toEqual(['second']);
  });

  it('a voice toast of a call closed meanwhile stays until its 15,000 ms end', async () => {
    await answeredCall();
    socket().frame({ type: 'zelk:message', callId: 'c1', message: 'first\nsecond', messageLang: 'en' });
    socket().frame({ type: 'zelk:closed', callId: 'c1' });
    await vi.advanceTimersByTimeAsync(14_999);
    expect(kinds()).toEqual(['toast voice']);
    await vi.advanceTimersByTimeAsync(1);
    expect(kinds()).toEqual([]);
  });
});

describe('toast lifetimes', () => {
  it.each([
    ['an alert toast', 60_000, () => socket().frame({ type: 'zelk:new', call: call('c1') })],
    [
      'a voice toast',
      15_000,
      () => {
        socket().frame({ type: 'zelk:new', call: call('c1', BORIS, { message: 'a' }) });
        document.querySelector('.go').click();
        socket().frame({ type: 'zelk:message', callId: 'c1', message: 'a\nb', messageLang: 'en' });
      },
    ],
    [
      'a success toast',
      15_000,
      () => socket().frame({ type: 'zelk:response', callId: 'c1', requesterId: 'm-me', response: { member: BORIS } }),
    ],
    ['a feedback toast of a sent alert', 4_000, () => feedback({ press_id: 1, ok: true, reason: null, retry_after: null, status: 201 })],
    [
      'a feedback toast of a failed alert',
      9_000,
      () => feedback({ press_id: 1, ok: false, reason: 'network', retry_after: null, status: null }),
    ],
  ])('%s lasts %i ms', async (_kind, lifetime, show) => {
    await mount();
    show();
    expect(cards()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(lifetime - 1);
    expect(cards()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(cards()).toHaveLength(0);
  });

  it('a success toast clicked goes at once, and its timer later removes nothing else', async () => {
    const overlay = await mount();
    socket().frame({ type: 'zelk:new', call: call('c1') });
    socket().frame({ type: 'zelk:response', callId: 'c9', requesterId: 'm-me', response: { member: BORIS } });
    document.querySelector('.toast.success').click();
    expect(kinds()).toEqual(['toast alert']);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(overlay.state.alertToasts.size).toBe(1);
  });
});

describe('cards, their order and the window', () => {
  it('draws feedback, then alerts, then voice lines, then successes, each kind in order of arrival', async () => {
    await mount({ calls: [call('c0', CHLOE, { message: 'x', responses: [{ member: ME }] })] });
    socket().frame({ type: 'zelk:response', callId: 'c5', requesterId: 'm-me', response: { member: BORIS } });
    socket().frame({ type: 'zelk:message', callId: 'c0', message: 'x\ny', messageLang: 'en' });
    socket().frame({ type: 'zelk:new', call: call('c1') });
    socket().frame({ type: 'zelk:new', call: call('c2', CHLOE) });
    feedback({ press_id: 1, ok: false, reason: 'denied', retry_after: null, status: 403 });
    feedback({ press_id: 2, ok: true, reason: null, retry_after: null, status: 201 });
    expect(kinds()).toEqual([
      'toast feedback error',
      'toast feedback ok',
      'toast alert',
      'toast alert',
      'toast voice',
      'toast success',
    ]);
    expect(texts('.toast-requester')).toEqual(['Boris needs help', 'Chloé needs help']);
    expect(texts('.toast-feedback-title')).toEqual(['Alert NOT sent', 'Alert sent']);
    expect(texts('.toast-feedback-reason')).toEqual([
      'The server rejected the alert: your account has no access. Open VORN ZELK to see why.',
    ]);
  });

  it('an alert card holds the bold requester, the message block and the two buttons', async () => {
    await mount();
    socket().frame({ type: 'zelk:new', call: call('c1', BORIS, { message: 'need help\nnow' }) });
    const card = cards()[0];
    expect(card.querySelector('.toast-requester b').textContent).toBe('Boris');
    expect(texts('.toast-message .message-line')).toEqual(['need help', 'now']);
    expect(card.querySelector('.message-line.latest').textContent).toBe('now');
    expect([...card.querySelectorAll('.toast-actions button')].map((b) => [b.className, b.textContent])).toEqual([
      ['go', 'On my way'],
      ['dismiss', 'Dismiss'],
    ]);
  });

  it('"On my way" answers the call on the server, marks it answered and removes the toast', async () => {
    const overlay = await mount();
    socket().frame({ type: 'zelk:new', call: call('c1') });
    expect(interactiveCalls().at(-1)).toBe(true);
    document.querySelector('.go').click();
    expect(api.respond).toHaveBeenCalledWith('c1');
    expect(overlay.state.answeredCalls.has('c1')).toBe(true);
    expect(cards()).toEqual([]);
    expect(interactiveCalls().at(-1)).toBe(false);
  });

  it('a failed "respond" is ignored', async () => {
    await mount();
    api.respond.mockRejectedValue(new Error('HTTP 500'));
    socket().frame({ type: 'zelk:new', call: call('c1') });
    document.querySelector('.go').click();
    await flush();
    expect(cards()).toEqual([]);
    expect(errors).not.toHaveBeenCalled();
  });

  it('"Dismiss" sends nothing and removes the toast', async () => {
    const overlay = await mount();
    socket().frame({ type: 'zelk:new', call: call('c1') });
    document.querySelector('.dismiss').click();
    expect(api.respond).not.toHaveBeenCalled();
    expect(overlay.state.dismissedCalls.has('c1')).toBe(true);
    expect(cards()).toEqual([]);
  });

  it('the window takes the mouse exactly while an alert toast is shown, at every redraw', async () => {
    await mount();
    feedback({ press_id: 1, ok: true, reason: null, retry_after: null, status: 201 });
    socket().frame({ type: 'zelk:new', call: call('c1') });
    socket().frame({ type: 'zelk:new', call: call('c2') });
    document.querySelector('.dismiss').click();
    document.querySelector('.dismiss').click();
    expect(interactiveCalls()).toEqual([false, false, true, true, true, false]);
    const last = shell.log.filter((e) => e[1] === 'set_overlay_interactive').at(-1)[2];
    expect(last).toEqual({ interactive: false, cards: expect.any(Array) });
  });

  it('a failed set_overlay_interactive is not handled and changes nothing', async () => {
    shell = installFakeShell({ answer: (command) => (command === 'set_overlay_interactive' ? Promise.reject('gone') : 1) });
    await mount();
    socket().frame({ type: 'zelk:new', call: call('c1') });
    await flush();
    expect(kinds()).toEqual(['toast alert']);
  });

  it('server texts are shown as text, never as markup', async () => {
    const hostile = '<img src=x onerror="window.__pwned=1">';
    await mount({ calls: [call('c0', { id: 'm-x', name: hostile }, { message: 'a', responses: [{ member: ME }] })] });
    socket().frame({ type: 'zelk:new', call: call('c1', { id: 'm-x', name: hostile }, { message: hostile }) });
    socket().frame({ type: 'zelk:message', callId: 'c0', message: `a\n${hostile}`, messageLang: 'en' });
    socket().frame({ type: 'zelk:response', callId: 'c9', requesterId: 'm-me', response: { member: { id: 'm-x', name: hostile } } });
    expect(document.querySelectorAll('#toasts img')).toHaveLength(0);
    expect(texts('.toast-requester b')).toEqual([hostile]);
    expect(texts('.toast-success-text')).toEqual([`${hostile} is coming to help you`]);
  });

  it('a language change in the main page shows at the next redraw', async () => {
    await mount();
    socket().frame({ type: 'zelk:new', call: call('c1') });
    localStorage.setItem('zelk_lang', 'de');
    expect(texts('.go')).toEqual(['On my way']);
    socket().frame({ type: 'zelk:new', call: call('c2') });
    expect(texts('.go')[0]).not.toBe('On my way');
    expect(new Set(texts('.go')).size).toBe(1);
  });
});

describe('alert feedback and the demo', () => {
  it('a sent alert shows "Alert sent" with the sent chime; a failure its reason with the failed tone', async () => {
    await mount();
    feedback({ press_id: 3, ok: true, reason: null, retry_after: null, status: 201 });
    feedback({ press_id: 4, ok: false, reason: 'wait', retry_after: 12, status: 429 });
    expect(texts('.toast-feedback-title')).toEqual(['Alert sent', 'Alert NOT sent']);
    expect(texts('.toast-feedback-reason')).toEqual(['You have to wait 12 s before sending another alert.']);
    expect(soundsPlayed()).toEqual(['sentChime', 'failedTone']);
  });

  it.each([[undefined], [null], ['sent'], [[1]]])('an "alert-feedback" with the payload %j is ignored', async (payload) => {
    await mount();
    feedback(payload);
    expect(cards()).toEqual([]);
  });

  it('a press refused for the session in demo mode is a demo send: "Alert sent" (demo), then the demo call 700 ms later', async () => {
    await mount({ token: null });
    localStorage.setItem('zelk_demo', '1');
    feedback({ press_id: 1, ok: false, reason: 'session', retry_after: null, status: null });
    expect(kinds()).toEqual(['toast feedback ok demo']);
    expect(texts('.toast-feedback-title')).toEqual(['Alert sent (DEMO: nothing was sent)']);
    expect(texts('.toast.feedback .demo-label')).toEqual(['DEMO']);
    expect(soundsPlayed()).toEqual(['sentChime']);
    await vi.advanceTimersByTimeAsync(699);
    expect(kinds()).toEqual(['toast feedback ok demo']);
    await vi.advanceTimersByTimeAsync(1);
    expect(kinds()).toEqual(['toast feedback ok demo', 'toast alert demo']);
    expect(soundsPlayed()).toEqual(['sentChime', 'alertBeep']);
    expect(texts('.toast-requester')).toEqual(['Example pilot needs help']);
  });

  it('a press refused for the session outside demo mode shows the failure', async () => {
    await mount({ token: null });
    feedback({ press_id: 1, ok: false, reason: 'session', retry_after: null, status: null });
    expect(kinds()).toEqual(['toast feedback error']);
    expect(texts('.toast-feedback-reason')).toEqual(['Your session has expired. Open VORN ZELK and sign in again.']);
  });

  it.each([
    [{ sent: true }, true],
    [{ sent: false }, false],
    [{ sent: 'yes' }, false],
    [null, false],
    [undefined, false],
  ])('"demo-alert" %j: demo send %s', async (payload, sent) => {
    await mount({ token: null });
    demoAlert(payload);
    await vi.advanceTimersByTimeAsync(0);
    expect(kinds()).toEqual(sent ? ['toast feedback ok demo'] : ['toast alert demo']);
    await vi.advanceTimersByTimeAsync(700);
    expect(kinds()).toEqual(sent ? ['toast feedback ok demo', 'toast alert demo'] : ['toast alert demo']);
  });

  it('the demo call in French shows the French line with the English one below', async () => {
    localStorage.setItem('zelk_lang', 'fr');
    await mount({ token: null });
    demoAlert({ sent: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(texts('.toast.alert .message-main')).toEqual(["Deux chasseurs m'attaquent près de Tavessa, j'ai besoin d'aide."]);
    expect(texts('.toast.alert .message-original')).toEqual(['Two fighters are attacking me near Tavessa, I need help.']);
  });

  it('"On my way" on the demo call sends nothing and shows the demo answer', async () => {
    await mount({ token: null });
    demoAlert({ sent: false });
    await vi.advanceTimersByTimeAsync(0);
    document.querySelector('.go').click();
    expect(api.respond).not.toHaveBeenCalled();
    expect(kinds()).toEqual(['toast feedback ok demo']);
    expect(texts('.toast-feedback-title')).toEqual(["Demo: in real use, the pilot would now know you're on your way."]);
  });

  it('a demo call already on screen keeps its place with a new record and a fresh 60,000 ms', async () => {
    const overlay = await mount({ token: null });
    demoAlert({ sent: false });
    await vi.advanceTimersByTimeAsync(0);
    const first = overlay.state.alertToasts.get('demo-call');
    await vi.advanceTimersByTimeAsync(50_000);
    demoAlert({ sent: false });
    await vi.advanceTimersByTimeAsync(0);
    expect(overlay.state.alertToasts.get('demo-call')).not.toBe(first);
    expect(cards()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(59_999);
    expect(cards()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(cards()).toHaveLength(0);
  });
});

describe('helpers', () => {
  it.each([
    [{ reason: 'network' }, 'No connection to the server. Check your connection and press the key again.'],
    [{ reason: 'wait', retry_after: 12 }, 'You have to wait 12 s before sending another alert.'],
    [{ reason: 'wait', retry_after: 0 }, 'You have to wait a little before sending another alert (up to 60 s).'],
    [{ reason: 'wait', retry_after: null }, 'You have to wait a little before sending another alert (up to 60 s).'],
    [{ reason: 'wait' }, 'You have to wait a little before sending another alert (up to 60 s).'],
    [{ reason: 'session' }, 'Your session has expired. Open VORN ZELK and sign in again.'],
    [{ reason: 'denied' }, 'The server rejected the alert: your account has no access. Open VORN ZELK to see why.'],
    [{ reason: 'other' }, 'The server had a problem and did not accept the alert. Press the key again.'],
    [{ reason: 'mystery' }, 'The server had a problem and did not accept the alert. Press the key again.'],
    [{}, 'The server had a problem and did not accept the alert. Press the key again.'],
  ])('feedbackReasonText %j', (payload, text) => {
    expect(feedbackReasonText({ ok: false, ...payload })).toBe(text);
  });

  it.each([
    ['en', 'overlay.needsHelp', ['', 'Ana', ' needs help']],
    ['en', 'overlay.voiceFrom', ['🎙 ', 'Ana', ' says:']],
    ['en', 'no.such.key', ['no.such.key', 'Ana', '']],
  ])('textWithBoldName in %s of %s', (lang, key, [before, bold, after]) => {
    localStorage.setItem('zelk_lang', lang);
    const block = textWithBoldName(key, 'Ana', 'cls');
    expect(block.className).toBe('cls');
    expect(block.querySelector('b').textContent).toBe(bold);
    expect(block.textContent).toBe(before + bold + after);
    expect(block.childNodes).toHaveLength(1 + (before ? 1 : 0) + (after ? 1 : 0));
  });

  it.each([
    [1, { message: 'two', translations: { es: ['dos'], de: [null] } }],
    [5, { message: '', translations: { es: [null], de: [null] } }],
  ])('singleLineCall line %i', (line, expected) => {
    const c = call('c1', BORIS, { message: 'one\ntwo', messageLang: 'en', translations: { es: ['uno', 'dos'], de: ['eins'] } });
    expect(singleLineCall(c, line)).toEqual({ id: 'c1', messageLang: 'en', ...expected });
  });
});

describe('cardRectangles', () => {
  /** A column and cards with the given layout (no layout engine here). */
  function laidOut(column, cards) {
    const col = document.createElement('div');
    const define = (el, values) => {
      for (const [key, value] of Object.entries(values)) Object.defineProperty(el, key, { value, configurable: true });
    };
    define(col, { clientLeft: 0, clientTop: 0, clientHeight: column.height, scrollLeft: 0, scrollTop: column.scroll });
    col.getBoundingClientRect = () => ({ left: column.left, top: column.top, bottom: column.top + column.height });
    const els = cards.map(([offsetLeft, offsetTop, offsetWidth, offsetHeight]) => {
      const el = document.createElement('div');
      define(el, { offsetLeft, offsetTop, offsetWidth, offsetHeight });
      return el;
    });
    return [col, els];
  }

  it.each([
    ['cards in a column at the top left', { left: 0, top: 0, height: 640, scroll: 0 }, [[4, 4, 372, 97], [4, 111, 372, 60]],
      [{ x: 4, y: 4, width: 372, height: 97 }, { x: 4, y: 111, width: 372, height: 60 }]],
    ['fractions round outward', { left: 0, top: 0, height: 640, scroll: 0 }, [[4.4, 4.6, 371.2, 96.9]],
      [{ x: 4, y: 4, width: 372, height: 98 }]],
    ['a scrolled column: the card above is cut, the one below the bottom is left out', { left: 0, top: 0, height: 640, scroll: 100 },
      [[4, 50, 372, 100], [4, 300, 372, 100], [4, 760, 372, 100]],
      [{ x: 4, y: 0, width: 372, height: 50 }, { x: 4, y: 200, width: 372, height: 100 }]],
    ['a card that runs past the bottom is cut there', { left: 0, top: 0, height: 640, scroll: 0 }, [[4, 600, 372, 100]],
      [{ x: 4, y: 600, width: 372, height: 40 }]],
    ['no cards', { left: 0, top: 0, height: 640, scroll: 0 }, [], []],
  ])('%s', async (_name, column, layout, expected) => {
    const { cardRectangles } = await import('../src/overlay/view.js');
    const [col, els] = laidOut(column, layout);
    expect(cardRectangles(col, els)).toEqual(expected);
  });

  it('each redraw reports the cards with the click-through switch', async () => {
    await mount();
    socket().frame({ type: 'zelk:new', call: call('c1') });
    const reports = shell.log.filter((e) => e[1] === 'set_overlay_interactive').map((e) => e[2]);
    // No layout in this test: the card measures nothing and so reports no rectangle.
    expect(reports.map((r) => Object.keys(r))).toEqual([['interactive', 'cards'], ['interactive', 'cards']]);
  });
});
