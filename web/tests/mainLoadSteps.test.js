// The main page's whole load against a server on the loopback interface, and the
// token kept out of everything but storage, the Authorization header and the session
// handed to the native side.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultServerUrl, saveServerSettings } from '../src/shared/messageLines.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';
import { answering, commandsSent, settle, showMainPage } from './helpers/mainPage.js';
import { startReplyServer } from './helpers/replyServer.js';
import { byId, freshMain, watchPageConsole } from './mainSupport.js';

watchPageConsole();

let server;
let page;
let shell;
let calls;
beforeAll(async () => {
  server = await startReplyServer();
});
afterAll(() => server.close());
beforeEach(async () => {
  localStorage.clear();
  server.requests.length = 0;
  calls = [];
  server.answerWith((req) => {
    if (req.url === '/api/me') return { status: 200, body: { id: 'm-1', name: 'Boris', org: null, role: 'admin' } };
    if (req.url === '/api/zelk') return { status: 200, body: calls };
    return { status: 404, body: { error: 'nothing here' } };
  });
  showMainPage();
  page = await freshMain();
  shell = installFakeShell({ answer: answering() });
});
afterEach(() => {
  page.stopMainPage();
  vi.useRealTimers();
  removeFakeShell();
  vi.restoreAllMocks();
});

const shown = (id) => !byId(id).classList.contains('hidden');

describe('the load', () => {
  it('nothing stored: not connected, sign-in and demo offered, the default key, the default address handed over', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await page.loadMainPage();
    expect(byId('status').textContent).toBe('Not connected');
    expect([shown('discordLogin'), shown('tryDemo'), shown('switchAccount'), shown('adminTabBtn')]).toEqual([
      true,
      true,
      false,
      false,
    ]);
    expect(byId('hotkeyDisplay').textContent).toBe('Control+Alt+Q');
    expect(commandsSent(shell)).toEqual([
      ['alert_set_session', { serverUrl: defaultServerUrl, token: '' }],
      ['event.listen', { event: 'alert-key', target: { kind: 'any' }, handler: 1 }],
      ['event.listen', { event: 'alert-sent', target: { kind: 'any' }, handler: 2 }],
      ['alert_set_shortcut', { shortcut: 'Control+Alt+Q' }],
      ['event.listen', { event: 'voice-download-progress', target: { kind: 'any' }, handler: 3 }],
      ['voice_model_status', {}],
    ]);
    expect(byId('callsList').textContent).toBe('No active calls');
    expect(errors).not.toHaveBeenCalled();
  });

  it('signed in: the member, the admin tab and the calls, then a refresh of the calls every 5,000 ms', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    saveServerSettings({ serverUrl: server.url, token: 'tok' });
    calls = [{ id: 'c1', requester: { id: 'm-2', name: 'Ana' }, responses: [] }];
    await page.loadMainPage();
    expect(byId('status').textContent).toBe('Connected as Boris');
    expect([shown('discordLogin'), shown('switchAccount'), shown('adminTabBtn'), shown('tryDemo')]).toEqual([
      false,
      true,
      true,
      false,
    ]);
    expect(server.requests.map((r) => r.url)).toEqual(['/api/me', '/api/zelk']);
    expect(byId('callsList').querySelectorAll('.call-card')).toHaveLength(1);

    calls = [];
    vi.advanceTimersByTime(4999);
    expect(server.requests).toHaveLength(2);
    vi.advanceTimersByTime(1);
    await vi.waitFor(() => expect(byId('callsList').textContent).toBe('No active calls'));
    expect(server.requests.map((r) => r.url)).toEqual(['/api/me', '/api/zelk', '/api/zelk']);
  });

  it('the buttons work after the load', async () => {
    saveServerSettings({ serverUrl: server.url, token: 'tok' });
    await page.loadMainPage();
    byId('sendAlert').click();
    await vi.waitFor(() => expect(server.requests.some((r) => r.method === 'POST')).toBe(true));
    byId('discordLogin').click();
    await vi.waitFor(() => expect(commandsSent(shell).some(([c]) => c === 'opener.open_url')).toBe(true));
    page.resetSignIn();
  });
});

describe('resetMainPage', () => {
  it('leaves the state of a newly loaded page: a new document is loaded like the first', async () => {
    saveServerSettings({ serverUrl: server.url, token: 'tok' });
    await page.loadMainPage();
    expect(page.currentMember).not.toBeNull();
    page.resetMainPage();
    expect(page.currentMember).toBeNull();
    showMainPage();
    await page.loadMainPage();
    expect(byId('status').textContent).toBe('Connected as Boris');
    expect(byId('callsList').textContent).toBe('No active calls');
  });
});

describe('the token', () => {
  it('is never printed to the console and reaches no request but in its Authorization header', async () => {
    const token = 'tok-secret-0123456789';
    const printed = [];
    for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
      vi.spyOn(console, level).mockImplementation((...args) => printed.push(args));
    }
    const seen = (value) => {
      const text = value instanceof Error ? `${value.message} ${value.stack}` : JSON.stringify(value) ?? String(value);
      return text.includes(token);
    };
    // A refused session, refused commands, a failing server: every logging path runs.
    shell = installFakeShell({
      answer: answering({
        alert_set_session: () => Promise.reject('invalid server address'),
        alert_set_shortcut: () => Promise.reject('taken'),
        'event.listen': () => Promise.reject('not allowed'),
      }),
    });
    server.answerWith(() => ({ status: 500, body: { error: 'boom' } }));
    saveServerSettings({ serverUrl: server.url, token });
    await page.loadMainPage();
    await page.requestHelp();
    await settle();
    expect(printed.length).toBeGreaterThan(3);
    expect(printed.filter((args) => args.some(seen))).toEqual([]);
    for (const r of server.requests) {
      expect(r.headers.authorization).toBe(`Bearer ${token}`);
      expect(`${r.url} ${r.body}`).not.toContain(token);
    }
    const handed = commandsSent(shell).filter(([, args]) => JSON.stringify(args).includes(token));
    expect(handed.map(([c]) => c)).toEqual(['alert_set_session']);
  });
});
