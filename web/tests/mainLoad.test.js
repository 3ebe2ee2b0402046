// The main page's load: the order of its first steps and what each leaves behind.
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { translate } from '../src/shared/messageLines.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';
import { answering, commandsSent, freshPageModules, settle, showMainPage } from './helpers/mainPage.js';
import { startReplyServer } from './helpers/replyServer.js';

let errors;

beforeEach(() => {
  localStorage.clear();
  showMainPage();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
});

const byId = (id) => document.getElementById(id);

function listenerOf(shell, event) {
  const entry = commandsSent(shell).find(([command, args]) => command === 'event.listen' && args.event === event);
  return entry?.[1].handler;
}

describe('loading the main page', () => {
  it('sends the session, subscribes alert-key then alert-sent, then registers the key', async () => {
    const server = await startReplyServer(() => ({ status: 200, body: { id: 'm1', name: 'Ana', org: null, role: 'member' } }));
    onTestFinished(() => server.close());
    localStorage.setItem('zelk_server_url', `${server.url}/`);
    localStorage.setItem('zelk_token', 'session-token');
    const shell = installFakeShell({ answer: answering() });
    const page = await freshPageModules();
    const loaded = page.loadMainPage();
    onTestFinished(() => page.stopMainPage());

    // The steps do not wait for one another: every command is out before any answer.
    expect(commandsSent(shell)).toEqual([
      ['alert_set_session', { serverUrl: `${server.url}/`, token: 'session-token' }],
      ['event.listen', { event: 'alert-key', target: { kind: 'any' }, handler: 1 }],
      ['event.listen', { event: 'alert-sent', target: { kind: 'any' }, handler: 2 }],
      ['alert_set_shortcut', { shortcut: 'Control+Alt+Q' }],
      ['event.listen', { event: 'voice-download-progress', target: { kind: 'any' }, handler: 3 }],
    ]);
    await loaded;
    // The voice step asks for the model's status once it is subscribed.
    expect(commandsSent(shell).slice(5)).toEqual([['voice_model_status', {}]]);
    expect(errors).not.toHaveBeenCalled();
    expect(byId('hotkeyDisplay').textContent).toBe('Control+Alt+Q');
    expect(byId('hotkeyProblem').classList.contains('hidden')).toBe(true);
  });

  it('translates the static texts first, in the stored language', async () => {
    localStorage.setItem('zelk_lang', 'de');
    installFakeShell({ answer: answering() });
    const page = await freshPageModules();
    await page.loadMainPage();
    expect(byId('status').textContent).toBe(translate('status.notConnected'));
    expect(byId('status').textContent).not.toBe('Not connected');
    expect(byId('hotkeyRetry').textContent).toBe(translate('hotkey.retry'));
  });

  it('the entry script runs the load', async () => {
    const shell = installFakeShell({ answer: answering() });
    vi.resetModules();
    await import('../src/main.js');
    await settle();
    expect(commandsSent(shell).map(([command]) => command)).toEqual([
      'alert_set_session',
      'event.listen',
      'event.listen',
      'alert_set_shortcut',
      'event.listen',
      'voice_model_status',
    ]);
  });

  it('the events delivered after the load reach the handlers, which acknowledge them', async () => {
    const shell = installFakeShell({ answer: answering() });
    const page = await freshPageModules();
    await page.loadMainPage();
    const alertKey = listenerOf(shell, 'alert-key');
    const alertSent = listenerOf(shell, 'alert-sent');
    shell.log.length = 0;

    shell.deliver(alertKey, { event: 'alert-key', id: 100, payload: { press_id: 4, state: 'pressed' } });
    shell.deliver(alertSent, { event: 'alert-sent', id: 101, payload: { press_id: 4, ok: true, status: 201 } });
    shell.deliver(alertKey, { event: 'alert-key', id: 100, payload: { press_id: 4, state: 'released' } });
    expect(commandsSent(shell)).toEqual([
      ['alert_page_ack', { pressId: 4, step: 'pressed' }],
      ['alert_page_ack', { pressId: 4, step: 'sent' }],
      ['alert_page_ack', { pressId: 4, step: 'released' }],
    ]);
    expect(page.alertSentCache.get(4)).toEqual({ press_id: 4, ok: true, status: 201 });
  });

  it.each([
    // refused subscriptions, events still subscribed
    [['alert-key'], ['alert-sent']],
    [['alert-sent'], ['alert-key']],
    [['alert-key', 'alert-sent'], []],
  ])('a refused subscription of %j is logged and the rest of the load goes on', async (refused, kept) => {
    const shell = installFakeShell({
      answer: answering({
        'event.listen': (args) => (refused.includes(args.event) ? Promise.reject('not allowed') : 7),
      }),
    });
    const page = await freshPageModules();
    await page.loadMainPage();

    expect(errors.mock.calls).toEqual(refused.map(() => ['alert key events failed', 'not allowed']));
    expect(commandsSent(shell)).toContainEqual(['alert_set_shortcut', { shortcut: 'Control+Alt+Q' }]);
    expect(commandsSent(shell).at(-1)).toEqual(['voice_model_status', {}]);
    // Only the subscribed events keep a page callback.
    const subscribed = ['alert-key', 'alert-sent'].filter((event) =>
      shell.callbacks.has(listenerOf(shell, event)),
    );
    expect(subscribed).toEqual(kept);
  });

  it('a refused session does not hold up the other steps', async () => {
    const shell = installFakeShell({
      answer: answering({ alert_set_session: () => Promise.reject('invalid server address') }),
    });
    localStorage.setItem('zelk_server_url', 'ftp://zelk.example.org');
    const page = await freshPageModules();
    await page.loadMainPage();
    expect(errors.mock.calls).toEqual([['alert session', 'invalid server address']]);
    expect(commandsSent(shell).map(([command]) => command)).toEqual([
      'alert_set_session',
      'event.listen',
      'event.listen',
      'alert_set_shortcut',
      'event.listen',
      'voice_model_status',
    ]);
    // The page keeps the address as saved.
    expect(localStorage.getItem('zelk_server_url')).toBe('ftp://zelk.example.org');
  });

  it('Retry registers the stored key again and clears the problem once it is accepted', async () => {
    let refuse = true;
    const shell = installFakeShell({
      answer: answering({
        alert_set_shortcut: () => (refuse ? Promise.reject('HotKey already registered') : null),
        install_info: { other_instance_running: false, direct_install_present: false },
      }),
    });
    localStorage.setItem('zelk_hotkey', 'Control+Shift+F8');
    const page = await freshPageModules();
    await page.loadMainPage();
    expect(byId('hotkeyProblem').classList.contains('hidden')).toBe(false);

    refuse = false;
    shell.log.length = 0;
    byId('hotkeyRetry').click();
    await settle();
    expect(commandsSent(shell)).toEqual([['alert_set_shortcut', { shortcut: 'Control+Shift+F8' }]]);
    expect(byId('hotkeyProblem').classList.contains('hidden')).toBe(true);
    expect(page.alertKeyProblem()).toBeNull();
  });
});

describe('the main page markup', () => {
  it.each(['hotkeyDisplay', 'hotkeyProblem', 'hotkeyProblemText', 'hotkeyRetry'])(
    'without #%s the load fails at once, naming it, and sends nothing',
    async (id) => {
      byId(id).remove();
      const shell = installFakeShell({ answer: answering() });
      const page = await freshPageModules();
      expect(() => page.loadMainPage()).toThrow(`the page has no element #${id}`);
      expect(commandsSent(shell)).toEqual([]);
    },
  );
});

describe('resetting the page state', () => {
  it('forgets outcomes, waiters, the key problem and the looked-up elements', async () => {
    installFakeShell({
      answer: answering({ alert_set_shortcut: () => Promise.reject('HotKey already registered') }),
    });
    const page = await freshPageModules();
    await page.loadMainPage();
    page.rememberAlertSent({ press_id: 1, ok: true, status: 201, call: null, error: null, retry_after: null });
    page.alertCallWaiters.set(2, () => {});
    expect(page.alertKeyProblem()).not.toBeNull();

    page.resetAlertEvents();
    page.resetAlertKey();
    expect(page.alertSentCache.size).toBe(0);
    expect(page.alertCallWaiters.size).toBe(0);
    expect(page.alertKeyProblem()).toBeNull();
    // A new document: the view is looked up again, in it.
    showMainPage();
    await page.showHotkeyProblem({ accelerator: 'F8', error: 'x' });
    expect(byId('hotkeyProblem').classList.contains('hidden')).toBe(false);
  });
});
