// The demo mode on the main page: entering and leaving it, what it shows, and that it
// asks nothing of the server.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { saveServerSettings, translate } from '../src/shared/messageLines.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';
import { answering, commandsSent, settle, showMainPage } from './helpers/mainPage.js';
import { startReplyServer } from './helpers/replyServer.js';
import { byId, freshMain } from './mainSupport.js';

let server;
let page;
let shell;

beforeAll(async () => {
  server = await startReplyServer(() => ({ status: 200, body: [] }));
});
afterAll(() => server.close());
beforeEach(async () => {
  localStorage.clear();
  server.requests.length = 0;
  saveServerSettings({ serverUrl: server.url, token: '' });
  showMainPage();
  page = await freshMain();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  shell = installFakeShell({ answer: answering() });
  page.attachDemoHandlers();
  page.attachCallsHandlers();
});
afterEach(() => {
  page.resetMainPage();
  removeFakeShell();
  vi.restoreAllMocks();
});

const shown = (id) => !byId(id).classList.contains('hidden');
const demoAlerts = () =>
  commandsSent(shell)
    .filter(([command, args]) => command === 'event.emit_to' && args.event === 'demo-alert')
    .map(([, args]) => [args.target, args.payload]);
const overlay = { kind: 'window', label: 'overlay' };

async function enterDemo() {
  await page.refreshStatus();
  expect(shown('tryDemo')).toBe(true);
  byId('tryDemo').click();
  await vi.waitFor(() => expect(shown('demoBanner')).toBe(true));
  await settle();
}

describe('the demo mode', () => {
  it('"Try without an account": the banner, the demo status, one demo card, no admin tab, nothing asked', async () => {
    await enterDemo();
    expect(localStorage.getItem('zelk_demo')).toBe('1');
    expect(byId('status').textContent).toBe(translate('demo.status'));
    expect(byId('status').className).toBe('status demo');
    expect([shown('adminTabBtn'), shown('discordLogin'), shown('switchAccount'), shown('tryDemo')]).toEqual([
      false,
      true,
      false,
      false,
    ]);
    const cards = byId('callsList').querySelectorAll('.call-card');
    expect([...cards].map((c) => c.className)).toEqual(['call-card demo']);
    expect(byId('statsList').textContent).toBe('No results');
    expect(server.requests).toEqual([]);
  });

  it('the stats tab shows "No results" with no request', async () => {
    await enterDemo();
    page.showTab('stats');
    await settle();
    expect(byId('statsList').textContent).toBe('No results');
    expect(server.requests).toEqual([]);
  });

  it('the red button sends nothing and shows the demo alert as sent', async () => {
    await enterDemo();
    byId('sendAlert').click();
    await settle();
    expect(server.requests).toEqual([]);
    expect(demoAlerts()).toEqual([[overlay, { sent: true }]]);
  });

  it('"Show an example alert" shows the demo call without a press', async () => {
    await enterDemo();
    byId('demoExample').click();
    await settle();
    expect(demoAlerts()).toEqual([[overlay, { sent: false }]]);
    expect(server.requests).toEqual([]);
  });

  it('a refused event to the overlay is ignored', async () => {
    shell = installFakeShell({ answer: answering({ 'event.emit_to': () => Promise.reject('no such window') }) });
    await enterDemo();
    byId('demoExample').click();
    await settle();
    expect(console.error).not.toHaveBeenCalled();
  });

  it('"Exit demo": not connected again, the banner hidden, the demo offered', async () => {
    await enterDemo();
    byId('demoExit').click();
    await vi.waitFor(() => expect(byId('callsList').textContent).toBe('No active calls'));
    expect(shown('demoBanner')).toBe(false);
    expect(localStorage.getItem('zelk_demo')).toBeNull();
    expect(byId('status').textContent).toBe('Not connected');
    expect(byId('status').className).toBe('status');
    expect(shown('tryDemo')).toBe(true);
  });

  it('a stored token ends it, whatever the flag says', async () => {
    server.answerWith((req) =>
      req.url === '/api/me' ? { status: 200, body: { id: 'm-1', name: 'Boris', org: null, role: 'member' } } : { status: 200, body: [] },
    );
    await enterDemo();
    saveServerSettings({ serverUrl: server.url, token: 'tok' });
    await page.refreshAll();
    expect(shown('demoBanner')).toBe(false);
    expect(byId('status').textContent).toBe('Connected as Boris');
  });
});
