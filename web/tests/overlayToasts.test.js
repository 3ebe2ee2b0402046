// The overlay page's toasts: voice lines, lifetimes, order and buttons, the window's
// click-through and cards, alert feedback, the demo, and the drawing helpers.
import { describe, expect, it, vi } from 'vitest';
import { feedbackReasonText, singleLineCall, textWithBoldName } from '../src/overlay/view.js';
import { installFakeShell } from './helpers/fakeShell.js';
import { flush } from './overlayFakes.js';
import {
  BORIS, CHLOE, ME, call, cards, demoAlert, feedback, interactiveCalls, kinds, mount, socket, soundsPlayed,
  t, texts, useOverlayPage,
} from './overlayPage.js';

useOverlayPage();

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
    expect(t.api.respond).toHaveBeenCalledWith('c1');
    expect(overlay.state.answeredCalls.has('c1')).toBe(true);
    expect(cards()).toEqual([]);
    expect(interactiveCalls().at(-1)).toBe(false);
  });

  it('a failed "respond" is ignored', async () => {
    await mount();
    t.api.respond.mockRejectedValue(new Error('HTTP 500'));
    socket().frame({ type: 'zelk:new', call: call('c1') });
    document.querySelector('.go').click();
    await flush();
    expect(cards()).toEqual([]);
    expect(t.errors).not.toHaveBeenCalled();
  });

  it('"Dismiss" sends nothing and removes the toast', async () => {
    const overlay = await mount();
    socket().frame({ type: 'zelk:new', call: call('c1') });
    document.querySelector('.dismiss').click();
    expect(t.api.respond).not.toHaveBeenCalled();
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
    const last = t.shell.log.filter((e) => e[1] === 'set_overlay_interactive').at(-1)[2];
    expect(last).toEqual({ interactive: false, cards: expect.any(Array) });
  });

  it('a failed set_overlay_interactive is not handled and changes nothing', async () => {
    t.shell = installFakeShell({ answer: (command) => (command === 'set_overlay_interactive' ? Promise.reject('gone') : 1) });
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
    expect(t.api.respond).not.toHaveBeenCalled();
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
    const reports = t.shell.log.filter((e) => e[1] === 'set_overlay_interactive').map((e) => e[2]);
    // No layout in this test: the card measures nothing and so reports no rectangle.
    expect(reports.map((r) => Object.keys(r))).toEqual([['interactive', 'cards'], ['interactive', 'cards']]);
  });
});
