// Sign-in through Discord: the browser opened on the server's start address, then a
// poll every 1,500 ms until the server answers. The poll's timer is faked; the
// requests go to a server on the loopback interface.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../src/shared/messageLines.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';
import { answering, commandsSent, showMainPage } from './helpers/mainPage.js';
import { closedPortUrl, startReplyServer } from './helpers/replyServer.js';
import { byId, freshMain, watchPageConsole } from './mainSupport.js';

watchPageConsole();

const uuid4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

let server;
let page;
let shell;
let errors;
/** state to the poll answers still to give, in order; the last one repeats */
let polls;

beforeAll(async () => {
  server = await startReplyServer();
});
afterAll(() => server.close());
beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  localStorage.clear();
  server.requests.length = 0;
  polls = new Map();
  server.answerWith((req) => {
    const url = new URL(req.url, server.url);
    if (url.pathname === '/auth/discord/poll') {
      const queue = polls.get(url.searchParams.get('state')) ?? [{ status: 200, body: { status: 'pending' } }];
      return queue.length > 1 ? queue.shift() : queue[0];
    }
    if (url.pathname === '/api/me') {
      const token = req.headers.authorization?.slice('Bearer '.length);
      return { status: 200, body: { id: `m-${token}`, name: `Member ${token}`, org: null, role: 'member' } };
    }
    if (url.pathname === '/api/zelk') return { status: 200, body: [] };
    return { status: 404, body: { error: 'nothing here' } };
  });
  showMainPage();
  page = await freshMain();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  shell = installFakeShell({ answer: answering() });
  byId('serverUrl').value = `  ${server.url}  `;
});
afterEach(() => {
  page.resetSignIn();
  vi.useRealTimers();
  removeFakeShell();
  vi.restoreAllMocks();
});

function openedStates() {
  return commandsSent(shell)
    .filter(([command]) => command === 'opener.open_url')
    .map(([, args]) => {
      const url = new URL(args.url);
      expect(`${url.origin}${url.pathname}`).toBe(`${server.url}/auth/discord/start`);
      return url.searchParams.get('state');
    });
}

function pollRequests() {
  return server.requests.filter((r) => r.url.startsWith('/auth/discord/poll'));
}

/** One tick of the poll timer, and its answer handled. */
async function tick() {
  const before = pollRequests().length;
  vi.advanceTimersByTime(page.signInPollMs);
  await vi.waitFor(() => expect(pollRequests().length).toBeGreaterThan(before));
}

const buttonsDisabled = () => [byId('discordLogin').disabled, byId('switchAccount').disabled];
const loginStatus = () => [byId('loginStatus').textContent, byId('loginStatus').className];

describe('startDiscordLogin', () => {
  it('saves the trimmed address, opens the start address with a fresh UUID, and waits', async () => {
    localStorage.setItem('zelk_token', 'old-token');
    await page.startDiscordLogin();
    expect(localStorage.getItem('zelk_server_url')).toBe(server.url);
    const [state] = openedStates();
    expect(state).toMatch(uuid4);
    // The address reaches the native side before the browser opens.
    expect(commandsSent(shell).map(([c]) => c)).toEqual(['alert_set_session', 'opener.open_url']);
    expect(commandsSent(shell)[0][1]).toEqual({ serverUrl: server.url, token: 'old-token' });
    expect(loginStatus()).toEqual([translate('discord.waiting'), 'muted']);
    expect(buttonsDisabled()).toEqual([true, true]);
    expect(pollRequests()).toEqual([]);

    await tick();
    const poll = pollRequests()[0];
    expect(poll.url).toBe(`/auth/discord/poll?state=${state}`);
    expect(poll.headers.authorization).toBeUndefined();
    await page.startDiscordLogin();
    expect(openedStates()[1]).not.toBe(state);
  });

  it('done: the token is stored and handed over, the member shown, the poll ends', async () => {
    await page.startDiscordLogin();
    const [state] = openedStates();
    polls.set(state, [
      { status: 200, body: { status: 'pending' } },
      { status: 200, body: { status: 'done', token: 'tok-new', name: 'Boris' } },
    ]);
    await tick();
    expect(localStorage.getItem('zelk_token')).toBe('');
    await tick();
    await vi.waitFor(() => expect(byId('status').textContent).toBe('Connected as Member tok-new'));
    expect(localStorage.getItem('zelk_token')).toBe('tok-new');
    expect(localStorage.getItem('zelk_server_url')).toBe(server.url);
    expect(commandsSent(shell).filter(([c]) => c === 'alert_set_session').at(-1)[1]).toEqual({
      serverUrl: server.url,
      token: 'tok-new',
    });
    // The status check emptied and hid the sign-in line.
    expect(loginStatus()).toEqual(['', 'muted hidden']);
    expect(buttonsDisabled()).toEqual([false, false]);
    const polled = pollRequests().length;
    vi.advanceTimersByTime(page.signInPollMs * 3);
    expect(pollRequests().length).toBe(polled);
  });

  it('done while the demo mode was on ends it', async () => {
    localStorage.setItem('zelk_demo', '1');
    await page.startDiscordLogin();
    polls.set(openedStates()[0], [{ status: 200, body: { status: 'done', token: 'tok-d', name: 'D' } }]);
    await tick();
    await vi.waitFor(() => expect(localStorage.getItem('zelk_token')).toBe('tok-d'));
    expect(localStorage.getItem('zelk_demo')).toBeNull();
  });

  it.each([
    ['missing_role', 'status.missingRole'],
    ['not_member', 'status.notMember'],
    ['banned', 'discord.expired'],
    [undefined, 'discord.expired'],
  ])('denied for %s: its text as an error, the poll ends, the token is kept', async (reason, key) => {
    localStorage.setItem('zelk_token', 'kept');
    await page.startDiscordLogin();
    polls.set(openedStates()[0], [{ status: 403, body: { status: 'denied', reason } }]);
    await tick();
    await vi.waitFor(() => expect(loginStatus()).toEqual([translate(key), 'status error access-denied']));
    expect(buttonsDisabled()).toEqual([false, false]);
    expect(localStorage.getItem('zelk_token')).toBe('kept');
    vi.advanceTimersByTime(page.signInPollMs * 2);
    expect(pollRequests()).toHaveLength(1);
  });

  it.each([
    ['404', { status: 404, body: { error: 'unknown state' } }],
    ['500', { status: 500, body: { error: 'boom' } }],
    ['403 without "denied"', { status: 403, body: { error: 'forbidden' } }],
    ['a body that is not JSON', { status: 200, body: 'not json' }],
  ])('a failed poll (%s) ends the sign-in as expired', async (_what, reply) => {
    await page.startDiscordLogin();
    polls.set(openedStates()[0], [reply]);
    await tick();
    await vi.waitFor(() => expect(loginStatus()).toEqual([translate('discord.expired'), 'status error access-denied']));
    expect(buttonsDisabled()).toEqual([false, false]);
    vi.advanceTimersByTime(page.signInPollMs * 2);
    expect(pollRequests()).toHaveLength(1);
  });

  it('a poll without a reply ends the sign-in as expired', async () => {
    await page.startDiscordLogin();
    localStorage.setItem('zelk_server_url', await closedPortUrl());
    vi.advanceTimersByTime(page.signInPollMs);
    await vi.waitFor(() => expect(loginStatus()).toEqual([translate('discord.expired'), 'status error access-denied']));
    expect(buttonsDisabled()).toEqual([false, false]);
  });

  it('a browser that cannot be opened: its text, logged, no poll', async () => {
    shell = installFakeShell({ answer: answering({ 'opener.open_url': () => Promise.reject('no handler') }) });
    await page.startDiscordLogin();
    expect(loginStatus()).toEqual([translate('discord.couldNotOpen'), 'status error access-denied']);
    expect(errors.mock.calls).toEqual([['could not open the browser', 'no handler']]);
    expect(buttonsDisabled()).toEqual([false, false]);
    vi.advanceTimersByTime(page.signInPollMs * 3);
    expect(pollRequests()).toEqual([]);
  });

  it('a second sign-in stops the first: a late answer of the first is dropped', async () => {
    await page.startDiscordLogin();
    const [first] = openedStates();
    polls.set(first, [{ status: 200, body: { status: 'done', token: 'tok-first', name: 'First' } }]);
    vi.advanceTimersByTime(page.signInPollMs);
    // The first poll is out; the second sign-in starts before its answer is handled.
    const second = page.startDiscordLogin();
    await vi.waitFor(() => expect(pollRequests()).toHaveLength(1));
    await second;
    const [, secondState] = openedStates();
    expect(secondState).not.toBe(first);
    expect(loginStatus()).toEqual([translate('discord.waiting'), 'muted']);
    expect(buttonsDisabled()).toEqual([true, true]);

    // Only the second sign-in polls now.
    polls.set(secondState, [{ status: 200, body: { status: 'done', token: 'tok-second', name: 'Second' } }]);
    await tick();
    expect(pollRequests().map((r) => new URL(r.url, server.url).searchParams.get('state'))).toEqual([
      first,
      secondState,
    ]);
    await vi.waitFor(() => expect(localStorage.getItem('zelk_token')).toBe('tok-second'));
    const handedOver = commandsSent(shell).filter(([c]) => c === 'alert_set_session').map(([, a]) => a.token);
    expect(handedOver).toEqual(['', '', 'tok-second']);
  });
});
