// The calls list: one card per call with the actions of the member's role, the close
// panel with its validations, and the red button; against a server on the loopback
// interface.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { saveServerSettings, translate } from '../src/shared/messageLines.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';
import { answering, commandsSent, settle, showMainPage } from './helpers/mainPage.js';
import { closedPortUrl, startReplyServer } from './helpers/replyServer.js';
import { bodiesOf, byId, freshMain, watchPageConsole } from './mainSupport.js';

watchPageConsole();

const ana = { id: 'm-ana', name: 'Ana' };
const boris = { id: 'm-boris', name: 'Boris' };
const chen = { id: 'm-chen', name: 'Chen' };
const dora = { id: 'm-dora', name: 'Dora' };

let server;
let page;
let shell;
let errors;
let me;
let calls;

beforeAll(async () => {
  server = await startReplyServer();
});
afterAll(() => server.close());
beforeEach(async () => {
  localStorage.clear();
  server.requests.length = 0;
  me = { ...boris, org: null, role: 'member' };
  calls = [];
  server.answerWith((req) => {
    if (req.url === '/api/me') return { status: 200, body: me };
    if (req.url === '/api/zelk' && req.method === 'GET') return { status: 200, body: calls };
    if (req.url === '/api/zelk' && req.method === 'POST') {
      const call = { id: 'c-new', status: 'open', requester: boris, responses: [] };
      calls = [...calls, call];
      return { status: 201, body: call };
    }
    if (req.url.endsWith('/respond') || req.url.endsWith('/close')) return { status: 200, body: { ok: true } };
    return { status: 404, body: { error: 'nothing here' } };
  });
  saveServerSettings({ serverUrl: server.url, token: 'tok' });
  showMainPage();
  page = await freshMain();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  shell = installFakeShell({ answer: answering() });
});
afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

const call = (id, requester, responders = [], extra = {}) => ({
  id,
  status: 'open',
  createdAt: '2026-12-31T12:00:00.000Z',
  requester,
  responses: responders.map((member) => ({ member })),
  ...extra,
});

/** The member's status check, then the list. */
async function showList(role = 'member') {
  me.role = role;
  await page.refreshStatus();
  await page.refreshCalls();
}

const cards = () => [...byId('callsList').querySelectorAll('.call-card')];
const actionsOf = (card) => card.querySelector('.call-actions');
const buttonsOf = (card) => [...actionsOf(card).querySelectorAll('button')].map((b) => b.textContent);

describe('refreshCalls', () => {
  it('no calls: one grey line', async () => {
    await showList();
    expect(byId('callsList').children).toHaveLength(1);
    expect(byId('callsList').firstElementChild.textContent).toBe(translate('calls.none'));
    expect(byId('callsList').firstElementChild.className).toBe('muted');
  });

  it('the server unreachable: the same line', async () => {
    saveServerSettings({ serverUrl: await closedPortUrl(), token: 'tok' });
    await page.refreshCalls();
    expect(byId('callsList').textContent).toBe(translate('calls.none'));
  });

  it('signed out: nothing is asked of the server', async () => {
    saveServerSettings({ serverUrl: server.url, token: '' });
    calls = [call('c1', ana)];
    await page.refreshCalls();
    expect(byId('callsList').textContent).toBe(translate('calls.none'));
    expect(server.requests).toEqual([]);
  });

  it('a card: the head with the name in bold, the message, the responders in order', async () => {
    calls = [
      call('c1', ana, [chen, dora], { message: 'Two fighters\nnear Tavessa', messageLang: 'en' }),
      call('c2', chen),
    ];
    await showList();
    const [first, second] = cards();
    expect(cards()).toHaveLength(2);
    const head = first.querySelector('.call-head');
    expect(head.textContent).toBe('Ana needs help');
    expect(head.querySelector('b').textContent).toBe('Ana');
    expect([...first.querySelectorAll('.call-message .message-line')].map((e) => e.textContent)).toEqual([
      'Two fighters',
      'near Tavessa',
    ]);
    expect(first.querySelector('.call-responders').textContent).toBe('Responding: Chen, Dora');
    expect(first.querySelector('.call-responders').className).toBe('muted call-responders');
    expect(second.querySelector('.call-message')).toBeNull();
    expect(second.querySelector('.call-responders').textContent).toBe(
      translate('calls.responding', { names: translate('calls.noOneYet') }),
    );
  });

  it('a member name holding markup is shown as text', async () => {
    const name = '<img src=x onerror=alert(1)>';
    calls = [call('c1', { id: 'm-x', name }, [{ id: 'm-y', name }])];
    await showList();
    expect(cards()[0].querySelector('.call-head b').textContent).toBe(name);
    expect(cards()[0].querySelector('.call-responders').textContent).toBe(`Responding: ${name}`);
    expect(byId('callsList').querySelector('img')).toBeNull();
  });

  it('the list is replaced, never appended to', async () => {
    calls = [call('c1', ana)];
    await Promise.all([page.refreshCalls(), page.refreshCalls(), page.refreshCalls()]);
    expect(cards()).toHaveLength(1);
  });
});

describe('the actions of a card by role', () => {
  it.each([
    ['the caller', 'member', call('c1', boris, [chen]), ['Close & confirm'], null],
    ['the caller who also answered', 'member', call('c1', boris, [boris]), ['Close & confirm'], null],
    ['a responder', 'member', call('c1', ana, [chen, boris]), [], "✓ You're on your way"],
    ['another member', 'member', call('c1', ana, [chen]), ['On my way'], null],
    ['an admin', 'admin', call('c1', ana, [chen]), ['On my way'], null],
  ])('%s', async (_who, role, theCall, buttons, tag) => {
    calls = [theCall];
    await showList(role);
    const [card] = cards();
    expect(buttonsOf(card)).toEqual(buttons);
    expect(actionsOf(card).querySelector('.on-way-tag')?.textContent ?? null).toBe(tag);
  });

  it('no member known (the status check failed): every call offers "On my way"', async () => {
    calls = [call('c1', boris), call('c2', ana, [boris])];
    await page.refreshCalls();
    expect(cards().map(buttonsOf)).toEqual([['On my way'], ['On my way']]);
  });

  it('"On my way" disables itself, sends respond, then refreshes', async () => {
    calls = [call('c1', ana)];
    await showList();
    const button = actionsOf(cards()[0]).querySelector('button');
    calls = [call('c1', ana, [boris])];
    button.click();
    expect(button.disabled).toBe(true);
    await vi.waitFor(() => expect(actionsOf(cards()[0]).querySelector('.on-way-tag')).not.toBeNull());
    expect(server.requests.filter((r) => r.method === 'POST').map((r) => r.url)).toEqual(['/api/zelk/c1/respond']);
  });

  it('a failed respond is ignored and the list comes back', async () => {
    calls = [call('c/1', ana)];
    await showList();
    server.requests.length = 0;
    actionsOf(cards()[0]).querySelector('button').click();
    await vi.waitFor(() => expect(server.requests.filter((r) => r.method === 'GET')).toHaveLength(1));
    await vi.waitFor(() => expect(actionsOf(cards()[0]).querySelector('button').disabled).toBe(false));
    // The id stays inside its path segment.
    expect(server.requests[0].url).toBe('/api/zelk/c%2F1/respond');
  });
});

describe('the close panel', () => {
  async function openPanel(theCall) {
    calls = [theCall];
    await showList();
    actionsOf(cards()[0]).querySelector('button').click();
    return cards()[0].querySelector('.validate-panel');
  }
  const boxes = () => [...byId('callsList').querySelectorAll('.validate-row input')];

  it('two responders, both ticked; one unticked is sent as false, the other as true', async () => {
    const panel = await openPanel(call('c1', boris, [chen, dora]));
    expect([...panel.querySelectorAll('.validate-row')].map((r) => r.textContent)).toEqual([
      ' Chen showed up',
      ' Dora showed up',
    ]);
    expect(boxes().map((b) => b.checked)).toEqual([true, true]);
    boxes()[0].click();
    expect(boxes().map((b) => b.checked)).toEqual([false, true]);

    // A refresh keeps the panel and its ticks.
    await page.refreshCalls();
    expect(boxes().map((b) => b.checked)).toEqual([false, true]);

    calls = [];
    const [confirm, cancel] = cards()[0].querySelectorAll('.validate-actions button');
    expect([confirm.textContent, cancel.textContent, cancel.className]).toEqual([
      'Confirm close',
      'Cancel',
      'secondary',
    ]);
    confirm.click();
    await vi.waitFor(() => expect(cards()).toHaveLength(0));
    expect(bodiesOf(server, 'POST', '/api/zelk/c1/close')).toEqual([
      { validations: { 'm-chen': false, 'm-dora': true } },
    ]);
  });

  it('no responders: the grey line, and empty validations', async () => {
    const panel = await openPanel(call('c1', boris));
    expect(panel.querySelector('p.muted').textContent).toBe(translate('calls.noResponses'));
    panel.querySelector('.validate-actions button').click();
    await vi.waitFor(() => expect(bodiesOf(server, 'POST', '/api/zelk/c1/close')).toEqual([{ validations: {} }]));
  });

  it('Cancel closes the panel and forgets the ticks', async () => {
    await openPanel(call('c1', boris, [chen]));
    boxes()[0].click();
    cards()[0].querySelectorAll('.validate-actions button')[1].click();
    await vi.waitFor(() => expect(buttonsOf(cards()[0])).toEqual(['Close & confirm']));
    actionsOf(cards()[0]).querySelector('button').click();
    expect(boxes().map((b) => b.checked)).toEqual([true]);
    expect(server.requests.some((r) => r.url.endsWith('/close'))).toBe(false);
  });

  it('a failed close leaves the panel; the next refresh shows every responder ticked again', async () => {
    await openPanel(call('c1', boris, [chen, dora]));
    boxes()[1].click();
    server.answerWith((req) => {
      if (req.url.endsWith('/close')) return { status: 409, body: { error: 'closed' } };
      if (req.url === '/api/zelk') return { status: 200, body: calls };
      return { status: 200, body: me };
    });
    cards()[0].querySelector('.validate-actions button').click();
    await vi.waitFor(() => expect(bodiesOf(server, 'POST', '/api/zelk/c1/close')).toHaveLength(1));
    await settle();
    expect(cards()[0].querySelector('.validate-panel')).not.toBeNull();
    expect(boxes().map((b) => b.checked)).toEqual([true, false]);
    await page.refreshCalls();
    expect(boxes().map((b) => b.checked)).toEqual([true, true]);
  });

  it('a member id such as "__proto__" is sent like any other', async () => {
    const panel = await openPanel(call('c1', boris, [{ id: '__proto__', name: 'Odd' }]));
    panel.querySelector('.validate-row input').click();
    panel.querySelector('.validate-actions button').click();
    await vi.waitFor(() => expect(bodiesOf(server, 'POST', '/api/zelk/c1/close')).toHaveLength(1));
    const [request] = server.requests.filter((r) => r.url.endsWith('/close'));
    expect(request.body).toBe('{"validations":{"__proto__":false}}');
    // The refresh after the close, so that no request of this test reaches the next one.
    await vi.waitFor(() => expect(`${server.requests.at(-1).method} ${server.requests.at(-1).url}`).toBe('GET /api/zelk'));
  });
});

describe('the demo mode', () => {
  beforeEach(() => {
    saveServerSettings({ serverUrl: server.url, token: '' });
    localStorage.setItem('zelk_demo', '1');
  });

  it('exactly one card: the DEMO tag, the pilot, the line in the page language, an answer that only changes its text', async () => {
    localStorage.setItem('zelk_lang', 'fr');
    await page.refreshCalls();
    const [card] = cards();
    expect(cards()).toHaveLength(1);
    expect(card.className).toBe('call-card demo');
    expect(card.querySelector('.demo-tag').textContent).toBe(translate('demo.label'));
    expect(card.querySelector('.call-head b').textContent).toBe(translate('demo.pilotName'));
    expect(card.querySelector('.message-main').textContent).toBe("Deux chasseurs m'attaquent près de Tavessa, j'ai besoin d'aide.");
    const button = actionsOf(card).querySelector('button');
    button.click();
    expect([button.disabled, button.textContent]).toEqual([true, translate('demo.responded')]);
    await settle();
    expect(server.requests).toEqual([]);
  });

  it('the red button sends no request and shows the demo alert in the overlay', async () => {
    expect(await page.requestHelp()).toBeNull();
    await settle();
    expect(server.requests).toEqual([]);
    expect(commandsSent(shell)).toEqual([
      ['event.emit_to', { target: { kind: 'window', label: 'overlay' }, event: 'demo-alert', payload: { sent: true } }],
    ]);
  });
});

describe('requestHelp', () => {
  it('raises a call; the list shows it after the refresh', async () => {
    await showList();
    const pending = page.requestHelp();
    expect(byId('sendAlert').disabled).toBe(true);
    const created = await pending;
    expect(created.id).toBe('c-new');
    expect(byId('sendAlert').disabled).toBe(false);
    await vi.waitFor(() => expect(cards()).toHaveLength(1));
    expect(buttonsOf(cards()[0])).toEqual(['Close & confirm']);
    const post = server.requests.find((r) => r.method === 'POST');
    expect([post.url, post.body, post.headers.authorization]).toEqual(['/api/zelk', '', 'Bearer tok']);
  });

  it('a failure is only logged', async () => {
    server.answerWith(() => ({ status: 429, body: { error: 'slow down', retryAfter: 30 } }));
    expect(await page.requestHelp()).toBeNull();
    expect(errors.mock.calls.map((c) => c[0])).toEqual(['alert failed']);
    expect(byId('sendAlert').disabled).toBe(false);
  });
});
