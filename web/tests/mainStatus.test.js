// What the member is told: errorText's table, and the status line's states against a
// server on the loopback interface.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { saveServerSettings, translate } from '../src/shared/messageLines.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';
import { answering, commandsSent, showMainPage } from './helpers/mainPage.js';
import { closedPortUrl, startReplyServer } from './helpers/replyServer.js';
import { byId, freshMain, watchPageConsole } from './mainSupport.js';

watchPageConsole();

let server;
let page;
let errors;
beforeAll(async () => {
  server = await startReplyServer();
});
afterAll(() => server.close());
beforeEach(async () => {
  localStorage.clear();
  server.requests.length = 0;
  showMainPage();
  page = await freshMain();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

async function failureOf(promise) {
  try {
    await promise;
  } catch (err) {
    return err;
  }
  throw new Error('expected a failure');
}

describe('errorText', () => {
  const api = (message, status, details) => ({ message, status, details });
  it.each([
    ['401', api('invalid token', 401), 'error.session'],
    ['403 banned', api('member is banned', 403), 'error.banned'],
    ['403 Banned in another case', api('You are BANNED here', 403), 'error.banned'],
    ['403 other', api('forbidden', 403), 'error.denied'],
    ['409', api('closed', 409), 'error.callClosed'],
    ['404 naming the call', api('Call not found', 404), 'error.callClosed'],
    ['404 otherwise', api('not found', 404), 'error.unexpected'],
    ['429', api('slow down', 429, { retryAfter: 3 }), 'error.wait'],
    ['500', api('oops', 500), 'error.server'],
    ['503', api('Service Unavailable', 503), 'error.server'],
    ['400', api('bad request', 400), 'error.unexpected'],
    ['a native command error text', 'invalid server address', 'error.unexpected'],
    ['a parse error', new SyntaxError('Unexpected token'), 'error.unexpected'],
    ['a web view network failure', new TypeError('Load failed'), 'error.network'],
  ])('%s', (_what, failure, key) => {
    const err = failure?.status ? new page.ApiError(failure.message, failure.status, failure.details) : failure;
    expect(page.errorText(err)).toBe(translate(key));
  });

  it('a request that got no reply at all is a network failure', async () => {
    saveServerSettings({ serverUrl: await closedPortUrl(), token: 't' });
    const err = await failureOf(page.serverApi.me());
    expect(page.errorText(err)).toBe(translate('error.network'));
  });

  it('a 500 reply from the server is a server problem', async () => {
    server.answerWith(() => ({ status: 500, body: '<html>down</html>' }));
    saveServerSettings({ serverUrl: server.url, token: 't' });
    const err = await failureOf(page.serverApi.me());
    expect(page.errorText(err)).toBe(translate('error.server'));
  });
});

const member = { id: 'm-1', name: 'Boris', org: 'BRAVO', role: 'member' };
const admin = { id: 'm-0', name: 'Ana', org: null, role: 'admin' };

describe('refreshStatus', () => {
  const shown = (id) => !byId(id).classList.contains('hidden');
  const view = () => ({
    text: byId('status').textContent,
    className: byId('status').className,
    admin: shown('adminTabBtn'),
    login: shown('discordLogin'),
    switch: shown('switchAccount'),
    demo: shown('tryDemo'),
  });

  it('no token: not connected, the sign-in and demo offers, nothing asked of the server', async () => {
    const shell = installFakeShell({ answer: answering() });
    saveServerSettings({ serverUrl: server.url, token: '' });
    await page.refreshStatus();
    expect(view()).toEqual({
      text: 'Not connected', className: 'status', admin: false, login: true, switch: false, demo: true,
    });
    expect(page.currentMember).toBeNull();
    expect(server.requests).toEqual([]);
    expect(commandsSent(shell)).toEqual([]);
  });

  it.each([
    ['a member', member, false, 'BRAVO'],
    ['an admin without a group', admin, true, ''],
  ])('%s: connected, the group selected, the admin tab by role', async (_what, answer, adminTab, org) => {
    installFakeShell({ answer: answering() });
    server.answerWith(() => ({ status: 200, body: answer }));
    saveServerSettings({ serverUrl: server.url, token: 'tok' });
    byId('loginStatus').textContent = 'old';
    byId('loginStatus').className = 'muted';
    await page.refreshStatus();
    expect(view()).toEqual({
      text: `Connected as ${answer.name}`, className: 'status ok', admin: adminTab, login: false, switch: true,
      demo: false,
    });
    expect(byId('orgSelect').value).toBe(org);
    expect(page.currentMember).toEqual(answer);
    expect(byId('loginStatus').className).toBe('muted hidden');
    expect(byId('loginStatus').textContent).toBe('');
    expect(server.requests.map((r) => [r.method, r.url, r.headers.authorization])).toEqual([
      ['GET', '/api/me', 'Bearer tok'],
    ]);
  });

  it.each([
    ['401 with a stored token', { status: 401, body: { error: 'session ended: signed in elsewhere' } },
      'status.sessionEnded', true],
    ['403 not_member', { status: 403, body: { error: 'not a member', code: 'not_member' } }, 'status.notMember',
      false],
    ['403 missing_role', { status: 403, body: { error: 'no role', code: 'missing_role' } }, 'status.missingRole',
      false],
  ])('%s: the access text in the framed error style', async (_what, reply, key, clears) => {
    const shell = installFakeShell({ answer: answering() });
    server.answerWith(() => reply);
    saveServerSettings({ serverUrl: server.url, token: 'tok' });
    await page.refreshStatus();
    expect(view()).toEqual({
      text: translate(key), className: 'status error access-denied', admin: false, login: true, switch: false,
      demo: false,
    });
    expect(page.currentMember).toBeNull();
    expect(commandsSent(shell)).toEqual(clears ? [['alert_clear_session', {}]] : []);
    expect(localStorage.getItem('zelk_token')).toBe('tok');
    expect(errors).not.toHaveBeenCalled();
  });

  it('no reply: "Not connected. " and the network text, logged', async () => {
    installFakeShell({ answer: answering() });
    saveServerSettings({ serverUrl: await closedPortUrl(), token: 'tok' });
    await page.refreshStatus();
    expect(view()).toEqual({
      text: `Not connected. ${translate('error.network')}`, className: 'status error', admin: false, login: true,
      switch: false, demo: false,
    });
    expect(errors.mock.calls.map((c) => c[0])).toEqual(['status check failed']);
  });

  it('a 500: "Not connected. " and the server text', async () => {
    installFakeShell({ answer: answering() });
    server.answerWith(() => ({ status: 500, body: { error: 'boom' } }));
    saveServerSettings({ serverUrl: server.url, token: 'tok' });
    await page.refreshStatus();
    expect(byId('status').textContent).toBe(`Not connected. ${translate('error.server')}`);
    expect(byId('status').className).toBe('status error');
  });

  it('the clearing of the native session may fail without changing the line', async () => {
    installFakeShell({ answer: answering({ alert_clear_session: () => Promise.reject('lock') }) });
    server.answerWith(() => ({ status: 401, body: { error: 'invalid token' } }));
    saveServerSettings({ serverUrl: server.url, token: 'tok' });
    await page.refreshStatus();
    expect(byId('status').textContent).toBe(translate('status.sessionEnded'));
  });

  it('a member name holding markup is shown as text', async () => {
    installFakeShell({ answer: answering() });
    const name = '<img src=x onerror=alert(1)>';
    server.answerWith(() => ({ status: 200, body: { ...member, name } }));
    saveServerSettings({ serverUrl: server.url, token: 'tok' });
    await page.refreshStatus();
    expect(byId('status').textContent).toBe(`Connected as ${name}`);
    expect(byId('status').querySelector('img')).toBeNull();
  });
});
