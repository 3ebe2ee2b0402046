// The overlay page's live feed: start, connection and sign-in watch, initial load, and
// what each feed message does to the state.
import { describe, expect, it, vi } from 'vitest';
import { createOverlay, lifetimes } from '../src/overlay/page.js';
import { installFakeShell } from './helpers/fakeShell.js';
import { FakeWebSocket, RecordingAudioContext, fakeApi, flush } from './overlayFakes.js';
import {
  BORIS, CHLOE, ME, SERVER, call, cards, interactiveCalls, kinds, made, mount, signIn, socket, soundsPlayed,
  t, texts, useOverlayPage,
} from './overlayPage.js';

useOverlayPage();

describe('start', () => {
  it('subscribes to "demo-alert", then "alert-feedback", makes the window click-through, then connects', async () => {
    await mount();
    const calls = t.shell.log.filter((e) => e[0] === 'invoke').map(([, command, args]) => [command, args.event ?? args.interactive]);
    expect(calls).toEqual([
      ['event.listen', 'demo-alert'],
      ['event.listen', 'alert-feedback'],
      ['set_overlay_interactive', false],
    ]);
    expect(socket().url).toBe('ws://127.0.0.1:8787/ws?token=tok-1');
    expect(t.api.me).toHaveBeenCalledOnce();
    expect(t.api.listCalls).toHaveBeenCalledOnce();
  });

  it.each([
    ['demo-alert', 'demo listener failed'],
    ['alert-feedback', 'alert feedback listener failed'],
  ])('a failed subscription to %s is logged and the feed still opens', async (event, text) => {
    t.shell = installFakeShell({
      answer: (command, args) => (command === 'event.listen' && args.event === event ? Promise.reject('no') : 1),
    });
    await mount();
    expect(t.errors).toHaveBeenCalledWith(text, 'no');
    expect(FakeWebSocket.live()).toHaveLength(1);
  });

  it('with no stored token opens no socket, asks the server nothing, and tries every 3,000 ms', async () => {
    await mount({ token: null });
    expect(FakeWebSocket.made).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(9_000);
    expect(FakeWebSocket.made).toHaveLength(0);
    expect(t.api.me).not.toHaveBeenCalled();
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

  it('a socket that refuses its address is not retried, and the token is not logged', async () => {
    class Refusing extends FakeWebSocket {
      constructor(url) {
        super(url);
        throw new SyntaxError(`The URL '${url}' is invalid.`);
      }
    }
    signIn('secret-token');
    t.api = fakeApi();
    made(createOverlay({ WebSocket: Refusing, AudioContext: RecordingAudioContext, api: t.api })).start();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(Refusing.made).toHaveLength(1);
    expect(t.errors).toHaveBeenCalledWith('overlay live feed address unusable');
    expect(JSON.stringify(t.errors.mock.calls.map((c) => c.map(String)))).not.toContain('secret-token');
  });

  it.each([
    ['text that is not JSON', '{"type": "zelk:new", '],
    ['JSON that is not an object', '[1, 2]'],
    ['a "zelk:new" without a call', '{"type":"zelk:new"}'],
  ])('a frame of %s is logged and the socket stays open', async (_what, text) => {
    const overlay = await mount();
    const open = socket();
    open.frame(text);
    expect(t.errors).toHaveBeenCalledWith('overlay onmessage failed', expect.any(Error));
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
    t.api.listCalls.mockImplementation(() => new Promise(() => {}));
    await vi.advanceTimersByTimeAsync(1_000);
    socket().frame({ type: 'zelk:new', call: call('c1') });
    const shown = overlay.state.alertToasts.get('c1');
    t.api.listCalls.mockResolvedValue([call('c1', BORIS, { responses: [{ member: CHLOE }] })]);
    await overlay.loadKnownCalls('tok-1');
    expect(overlay.state.knownCalls.get('c1')).toBe(shown);
    expect(shown.responses).toEqual([{ member: CHLOE }]);
  });

  it.each([
    ['me', 'me'],
    ['listCalls', 'listCalls'],
  ])('when %s fails nothing changes', async (_what, failing) => {
    signIn();
    t.api = fakeApi();
    t.api[failing].mockRejectedValue(new TypeError('Failed to fetch'));
    const overlay = made(createOverlay({ WebSocket: FakeWebSocket, AudioContext: RecordingAudioContext, api: t.api }));
    overlay.start();
    await flush();
    expect(overlay.state.memberId).toBeUndefined();
    expect(overlay.state.knownCalls.size).toBe(0);
    expect(FakeWebSocket.live()).toHaveLength(1);
  });

  it('a load made for an earlier sign-in does not name the member', async () => {
    signIn('tok-1');
    let answerOld;
    t.api = fakeApi();
    t.api.me.mockImplementationOnce(() => new Promise((resolve) => (answerOld = resolve)));
    const overlay = made(createOverlay({ WebSocket: FakeWebSocket, AudioContext: RecordingAudioContext, api: t.api }));
    overlay.start();
    localStorage.setItem('zelk_token', 'tok-2');
    t.api.me.mockResolvedValue(CHLOE);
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
    expect(t.errors).not.toHaveBeenCalled();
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
