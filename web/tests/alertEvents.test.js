// The alert key's events on the main page: acknowledgements, recent outcomes, waiters.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';
import { answering, commandsSent, freshPageModules, settle, showMainPage } from './helpers/mainPage.js';

let page;

beforeEach(async () => {
  localStorage.clear();
  // Each outcome refreshes the calls list of the page.
  showMainPage();
  page = await freshPageModules();
});
afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

const keyEvent = (press_id, state) => ({ event: 'alert-key', id: 100, payload: { press_id, state } });
const sentEvent = (press_id, more = {}) => ({
  event: 'alert-sent',
  id: 101,
  payload: { press_id, ok: true, status: 201, call: { id: `call-${press_id}` }, ...more },
});

describe('acknowledgements', () => {
  it.each([
    ['alert-key', 'handleAlertKey', keyEvent(3, 'pressed'), { pressId: 3, step: 'pressed' }],
    ['alert-key', 'handleAlertKey', keyEvent(3, 'released'), { pressId: 3, step: 'released' }],
    ['alert-key', 'handleAlertKey', keyEvent(9, 'held'), { pressId: 9, step: 'held' }],
    ['alert-sent', 'handleAlertSent', sentEvent(3), { pressId: 3, step: 'sent' }],
    ['alert-sent', 'handleAlertSent', sentEvent(0, { ok: false, error: 'no_session', call: undefined }), { pressId: 0, step: 'sent' }],
  ])('%s %j is acknowledged with %j', (_event, handler, event, ack) => {
    const shell = installFakeShell({ answer: answering() });
    page[handler](event);
    expect(commandsSent(shell)).toEqual([['alert_page_ack', ack]]);
  });

  it.each([
    ['an ack that is never answered', () => new Promise(() => {})],
    ['a refused ack', () => Promise.reject('lock')],
  ])('%s does not hold up or stop the handlers', async (_name, ack) => {
    const shell = installFakeShell({ answer: answering({ alert_page_ack: ack }) });
    const waiter = vi.fn();

    expect(page.handleAlertKey(keyEvent(5, 'pressed'))).toBeUndefined();
    // After the press, whose voice capture waits for its outcome too.
    page.alertCallWaiters.set(5, waiter);
    page.handleAlertSent(sentEvent(5));
    page.handleAlertKey(keyEvent(5, 'released'));
    expect(page.alertSentCache.get(5)).toEqual(sentEvent(5).payload);
    expect(waiter).toHaveBeenCalledOnce();
    expect(commandsSent(shell).map(([, args]) => args.step)).toEqual(['pressed', 'sent', 'released']);
    // A refusal is swallowed: the test run reports unhandled rejections.
    await settle();
  });

  it('without a page bridge the handlers still keep the outcome', async () => {
    removeFakeShell();
    page.handleAlertSent(sentEvent(2));
    page.handleAlertKey(keyEvent(2, 'released'));
    expect(page.alertSentCache.has(2)).toBe(true);
    await settle();
  });

  it.each([
    ['no payload', { event: 'alert-sent', id: 1 }],
    ['a null payload', { event: 'alert-sent', id: 1, payload: null }],
    ['a text payload', { event: 'alert-sent', id: 1, payload: 'sent' }],
  ])('an event with %s is ignored', (_name, event) => {
    const shell = installFakeShell({ answer: answering() });
    page.handleAlertSent(event);
    page.handleAlertKey({ ...event, event: 'alert-key' });
    expect(commandsSent(shell)).toEqual([]);
    expect(page.alertSentCache.size).toBe(0);
  });
});

describe('alertSentCache', () => {
  const range = (from, to) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

  it.each([
    // press ids in order of arrival, press ids kept
    ['1 to 30 in order', range(1, 30), range(10, 30)],
    ['up to 20 presses apart', [0, 20], [0, 20]],
    ['21 apart', [0, 21], [21]],
    ['an older press after a newer one', [30, 5], [30, 5]],
    ['an older press, then a newer one', [30, 5, 31], [30, 31]],
    ['a late press within range', [...range(1, 30), 12], range(10, 30)],
    ['a large jump', [1, 2, 3, 1000], [1000]],
  ])('%s', (_name, arrivals, kept) => {
    installFakeShell({ answer: answering() });
    for (const id of arrivals) page.handleAlertSent(sentEvent(id));
    expect([...page.alertSentCache.keys()].sort((a, b) => a - b)).toEqual([...kept].sort((a, b) => a - b));
  });

  it('after press 30 no press below 10 is kept, and at most 21 remain', () => {
    installFakeShell({ answer: answering() });
    for (const id of range(1, 30)) page.handleAlertSent(sentEvent(id));
    expect(page.alertSentCache.size).toBe(21);
    expect(Math.min(...page.alertSentCache.keys())).toBe(10);
  });

  it('holds the last outcome of each press', () => {
    installFakeShell({ answer: answering() });
    page.handleAlertSent(sentEvent(4, { ok: false, status: 503, call: undefined }));
    const last = sentEvent(4);
    page.handleAlertSent(last);
    expect(page.alertSentCache.get(4)).toBe(last.payload);
  });

  it('an "alert-key" leaves the cache alone', () => {
    installFakeShell({ answer: answering() });
    page.handleAlertSent(sentEvent(1));
    page.handleAlertKey(keyEvent(40, 'pressed'));
    expect([...page.alertSentCache.keys()]).toEqual([1]);
  });

  it('starts empty on every page load', async () => {
    installFakeShell({ answer: answering() });
    page.handleAlertSent(sentEvent(1));
    const reloaded = await freshPageModules();
    expect(reloaded.alertSentCache.size).toBe(0);
    expect(reloaded.alertCallWaiters.size).toBe(0);
  });
});

describe('alertCallWaiters', () => {
  it('the waiter of the press gets the outcome once, after it is cached, and is removed', () => {
    installFakeShell({ answer: answering() });
    const seen = [];
    const waiter = vi.fn((payload) => seen.push([payload, page.alertSentCache.get(7)]));
    const other = vi.fn();
    page.alertCallWaiters.set(7, waiter);
    page.alertCallWaiters.set(8, other);

    const outcome = sentEvent(7);
    page.handleAlertSent(outcome);
    expect(seen).toEqual([[outcome.payload, outcome.payload]]);
    expect(page.alertCallWaiters.has(7)).toBe(false);

    page.handleAlertSent(sentEvent(7));
    expect(waiter).toHaveBeenCalledOnce();
    expect(other).not.toHaveBeenCalled();
    expect(page.alertCallWaiters.get(8)).toBe(other);
  });

  it('a failed outcome is handed over as well', () => {
    installFakeShell({ answer: answering() });
    const waiter = vi.fn();
    page.alertCallWaiters.set(3, waiter);
    const failed = sentEvent(3, { ok: false, status: 429, error: 'rate_limited', retry_after: 30, call: undefined });
    page.handleAlertSent(failed);
    expect(waiter).toHaveBeenCalledWith(failed.payload);
  });

  it('"alert-key" events call no waiter', () => {
    installFakeShell({ answer: answering() });
    const waiter = vi.fn();
    page.alertCallWaiters.set(3, waiter);
    page.handleAlertKey(keyEvent(3, 'pressed'));
    page.handleAlertKey(keyEvent(3, 'released'));
    expect(waiter).not.toHaveBeenCalled();
  });
});
