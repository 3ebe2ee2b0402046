// The statistics and administration tabs against a server on the loopback interface:
// the rows, the search, the admin's group, ban and reset, and what a failure leaves.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { saveServerSettings, translate } from '../src/shared/messageLines.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';
import { answering, settle, showMainPage } from './helpers/mainPage.js';
import { closedPortUrl, startReplyServer } from './helpers/replyServer.js';
import { bodiesOf, byId, freshMain } from './mainSupport.js';

let server;
let page;
let me;
let stats;
let members;
let failing;

beforeAll(async () => {
  server = await startReplyServer();
});
afterAll(() => server.close());
beforeEach(async () => {
  localStorage.clear();
  server.requests.length = 0;
  me = { id: 'm-ana', name: 'Ana', org: 'ALFA', role: 'admin' };
  stats = [
    { name: 'Ana', org: 'ALFA', callsRequested: 2, responsesGiven: 5 },
    { name: 'Boris', org: null, callsRequested: 4, responsesGiven: 1 },
    { name: 'Chloé', org: '', callsRequested: 0, responsesGiven: 0 },
  ];
  members = [
    { id: 'm-ana', name: 'Ana', role: 'admin', org: 'ALFA', banned: false },
    { id: 'm-boris', name: 'Boris', role: 'member', org: 'BRAVO', banned: true },
    { id: 'm-chloe', name: 'Chloé', role: 'member', org: null, banned: false },
  ];
  failing = new Set();
  server.answerWith((req) => {
    const path = req.url.split('?')[0];
    if (failing.has(`${req.method} ${path}`)) return { status: 500, body: { error: 'boom' } };
    if (path === '/api/me') return { status: 200, body: me };
    if (path === '/api/stats') return { status: 200, body: stats };
    if (path === '/api/admin/members') return { status: 200, body: members };
    if (req.method === 'PATCH' && path.startsWith('/api/admin/members/')) return { status: 200, body: { ok: true } };
    if (path === '/api/admin/reset-stats') return { status: 200, body: { ok: true } };
    return { status: 404, body: { error: 'nothing here' } };
  });
  saveServerSettings({ serverUrl: server.url, token: 'tok' });
  showMainPage();
  page = await freshMain();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  installFakeShell({ answer: answering() });
});
afterEach(() => {
  page.resetMainPage();
  removeFakeShell();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const urls = () => server.requests.map((r) => `${r.method} ${r.url}`);
const statRows = () =>
  [...byId('statsList').querySelectorAll('.stat-row')].map((row) => [
    row.querySelector('.stat-name').textContent,
    row.querySelector('.org-tag')?.textContent ?? null,
    row.querySelector('.stat-line').textContent,
  ]);
const adminRows = () =>
  [...byId('adminList').querySelectorAll('.admin-row')].map((row) => ({
    className: row.className,
    name: row.querySelector('.admin-name').textContent,
    org: row.querySelector('select').value,
    button: [row.querySelector('button').className, row.querySelector('button').textContent],
  }));
const rowOf = (name) =>
  [...byId('adminList').querySelectorAll('.admin-row')].find((r) => r.querySelector('.admin-name').textContent.startsWith(name));

/** Types into a search box as a member does: one input event per keystroke. */
function type(id, text) {
  const box = byId(id);
  for (const ch of text) {
    box.value += ch;
    box.dispatchEvent(new Event('input'));
  }
}

describe('refreshStats', () => {
  it('one row per member in the server order: the name, the group tag when there is one, the counts', async () => {
    await page.refreshStats();
    expect(statRows()).toEqual([
      ['Ana', 'ALFA', 'requested 2 · helped 5'],
      ['Boris', null, 'requested 4 · helped 1'],
      ['Chloé', null, 'requested 0 · helped 0'],
    ]);
    expect(urls()).toEqual(['GET /api/stats?search=']);
  });

  it('the search text is trimmed and percent-encoded', async () => {
    byId('statsSearch').value = '  ana maría ';
    await page.refreshStats();
    expect(urls()).toEqual(['GET /api/stats?search=ana%20mar%C3%ADa']);
  });

  it('every keystroke searches again; the last search is what the list shows', async () => {
    page.attachStatsHandlers();
    server.answerWith((req) => ({ status: 200, body: [{ name: `for ${decodeURIComponent(req.url.split('=')[1])}`, callsRequested: 0, responsesGiven: 0 }] }));
    type('statsSearch', 'bor');
    await vi.waitFor(() => expect(server.requests).toHaveLength(3));
    await settle();
    expect(urls()).toEqual(['GET /api/stats?search=b', 'GET /api/stats?search=bo', 'GET /api/stats?search=bor']);
    expect(statRows().map(([name]) => name)).toEqual(['for bor']);
  });

  it.each([
    ['an empty answer', () => (stats = []), false],
    ['a failed request', () => failing.add('GET /api/stats'), false],
    ['an answer that is not a list', () => (stats = { rows: [] }), false],
    ['the demo mode', () => {
      saveServerSettings({ serverUrl: server.url, token: '' });
      localStorage.setItem('zelk_demo', '1');
    }, true],
    ['no sign-in', () => saveServerSettings({ serverUrl: server.url, token: '' }), true],
  ])('%s: one grey line "No results"', async (_what, arrange, noRequest) => {
    arrange();
    await page.refreshStats();
    expect(byId('statsList').children).toHaveLength(1);
    expect(byId('statsList').firstElementChild.textContent).toBe('No results');
    expect(byId('statsList').firstElementChild.className).toBe('muted');
    if (noRequest) expect(server.requests).toEqual([]);
  });

  it('the server unreachable: "No results"', async () => {
    saveServerSettings({ serverUrl: await closedPortUrl(), token: 'tok' });
    await page.refreshStats();
    expect(byId('statsList').textContent).toBe(translate('stats.none'));
  });

  it('the demo mode: opening the stats tab shows "No results" without a request', async () => {
    saveServerSettings({ serverUrl: server.url, token: '' });
    localStorage.setItem('zelk_demo', '1');
    page.showTab('stats');
    await vi.waitFor(() => expect(byId('statsList').textContent).toBe('No results'));
    expect(byId('tab-stats').classList.contains('hidden')).toBe(false);
    expect(server.requests).toEqual([]);
  });

  it('names and codes holding markup are shown as text', async () => {
    stats = [{ name: '<img src=x onerror=alert(1)>', org: '<b>X</b>', callsRequested: 1, responsesGiven: 1 }];
    await page.refreshStats();
    expect(statRows()[0].slice(0, 2)).toEqual(['<img src=x onerror=alert(1)>', '<b>X</b>']);
    expect(byId('statsList').querySelector('img, b')).toBeNull();
  });
});

describe('refreshAdmin', () => {
  it('one row per member: the admin marked, the group selected, ban or unban', async () => {
    await page.refreshStatus();
    await page.refreshAdmin();
    expect(adminRows()).toEqual([
      { className: 'admin-row', name: 'Ana (admin)', org: 'ALFA', button: ['ban', 'Ban'] },
      { className: 'admin-row banned', name: 'Boris', org: 'BRAVO', button: ['unban', 'Unban'] },
      { className: 'admin-row', name: 'Chloé', org: '', button: ['ban', 'Ban'] },
    ]);
    const options = [...rowOf('Chloé').querySelectorAll('option')].map((o) => [o.value, o.textContent]);
    expect(options).toEqual([
      ['', translate('org.unassigned')],
      ...['ALFA', 'BRAVO', 'CHARLIE', 'DELTA', 'ECHO'].map((code) => [code, code]),
    ]);
    expect(urls()).toEqual(['GET /api/me', 'GET /api/admin/members?search=']);
  });

  it.each([
    ['not an admin', () => (me.role = 'member')],
    ['no member known', () => failing.add('GET /api/me')],
    ['the demo mode', () => {
      saveServerSettings({ serverUrl: server.url, token: '' });
      localStorage.setItem('zelk_demo', '1');
    }],
  ])('%s: nothing is asked and the list keeps what it showed', async (_what, arrange) => {
    byId('adminList').replaceChildren(Object.assign(document.createElement('p'), { textContent: 'kept' }));
    arrange();
    await page.refreshStatus();
    server.requests.length = 0;
    await page.refreshAdmin();
    expect(server.requests).toEqual([]);
    expect(byId('adminList').textContent).toBe('kept');
  });

  it('a failed list, or an empty one, shows no line at all', async () => {
    await page.refreshStatus();
    await page.refreshAdmin();
    failing.add('GET /api/admin/members');
    await page.refreshAdmin();
    expect(byId('adminList').children).toHaveLength(0);
    failing.clear();
    members = [];
    await page.refreshAdmin();
    expect(byId('adminList').children).toHaveLength(0);
  });

  it('the search is trimmed, encoded, and runs on every keystroke', async () => {
    page.attachAdminHandlers();
    await page.refreshStatus();
    server.requests.length = 0;
    type('adminSearch', ' é');
    await vi.waitFor(() => expect(server.requests).toHaveLength(2));
    expect(urls()).toEqual(['GET /api/admin/members?search=', 'GET /api/admin/members?search=%C3%A9']);
  });

  it.each([
    ['the empty choice sends org null', 'Ana', '', { org: null }],
    ['a code sends that code', 'Chloé', 'DELTA', { org: 'DELTA' }],
  ])('%s; the list is not refreshed', async (_what, name, choice, body) => {
    await page.refreshStatus();
    await page.refreshAdmin();
    server.requests.length = 0;
    const select = rowOf(name).querySelector('select');
    select.value = choice;
    select.dispatchEvent(new Event('change'));
    await vi.waitFor(() => expect(server.requests).toHaveLength(1));
    await settle();
    const id = members.find((m) => m.name === name).id;
    expect(urls()).toEqual([`PATCH /api/admin/members/${id}`]);
    expect(bodiesOf(server, 'PATCH', `/api/admin/members/${id}`)).toEqual([body]);
  });

  it.each([
    ['ban', 'Chloé', { banned: true }],
    ['unban', 'Boris', { banned: false }],
  ])('%s sends the opposite state, then refreshes the list', async (_what, name, body) => {
    await page.refreshStatus();
    await page.refreshAdmin();
    server.requests.length = 0;
    rowOf(name).querySelector('button').click();
    await vi.waitFor(() => expect(server.requests).toHaveLength(2));
    const id = members.find((m) => m.name === name).id;
    expect(urls()).toEqual([`PATCH /api/admin/members/${id}`, 'GET /api/admin/members?search=']);
    expect(bodiesOf(server, 'PATCH', `/api/admin/members/${id}`)).toEqual([body]);
  });

  it('a failed ban refreshes nothing and shows nothing', async () => {
    await page.refreshStatus();
    await page.refreshAdmin();
    server.requests.length = 0;
    failing.add('PATCH /api/admin/members/m-chloe');
    const before = byId('adminList').innerHTML;
    rowOf('Chloé').querySelector('button').click();
    await vi.waitFor(() => expect(server.requests).toHaveLength(1));
    await settle();
    await settle();
    expect(urls()).toEqual(['PATCH /api/admin/members/m-chloe']);
    expect(byId('adminList').innerHTML).toBe(before);
  });

  it('a member id is kept inside its path segment', async () => {
    members = [{ id: '../reset-stats?x=1', name: 'Odd', role: 'member', org: null, banned: false }];
    await page.refreshStatus();
    await page.refreshAdmin();
    server.requests.length = 0;
    rowOf('Odd').querySelector('button').click();
    await vi.waitFor(() => expect(server.requests.length).toBeGreaterThan(0));
    expect(server.requests[0].url).toBe('/api/admin/members/..%2Freset-stats%3Fx%3D1');
  });
});

describe('the reset', () => {
  beforeEach(async () => {
    page.attachAdminHandlers();
    await page.refreshStatus();
    server.requests.length = 0;
  });

  it.each([
    ['confirmed: the reset, then the stats, then the members', true, false, [
      'POST /api/admin/reset-stats',
      'GET /api/stats?search=',
      'GET /api/admin/members?search=',
    ]],
    ['refused: nothing is sent', false, false, []],
    ['confirmed but failing: neither list is refreshed', true, true, ['POST /api/admin/reset-stats']],
  ])('%s', async (_what, confirmed, fails, sent) => {
    if (fails) failing.add('POST /api/admin/reset-stats');
    // The web view's blocking confirmation.
    const confirm = vi.fn(() => confirmed);
    vi.stubGlobal('confirm', confirm);
    byId('resetStatsBtn').click();
    expect(confirm.mock.calls).toEqual([[translate('admin.resetConfirm')]]);
    await vi.waitFor(() => expect(server.requests).toHaveLength(sent.length));
    await settle();
    await settle();
    expect(urls()).toEqual(sent);
  });
});
