// Handing the sign-in to the native side, and registering the alert key.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defaultServerUrl, translate } from '../src/shared/messageLines.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';
import { answering, commandsSent, freshPageModules, showMainPage } from './helpers/mainPage.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const englishTexts = JSON.parse(readFileSync(path.join(here, 'fixtures', 'english-texts.json'), 'utf8'));

let errors;
let page;

beforeEach(async () => {
  localStorage.clear();
  showMainPage();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  page = await freshPageModules();
});
afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const byId = (id) => document.getElementById(id);
const problemShown = () => !byId('hotkeyProblem').classList.contains('hidden');

describe('pushSession', () => {
  it.each([
    // stored address, stored token, sent
    [null, null, { serverUrl: defaultServerUrl, token: '' }],
    ['https://zelk.example.org/', 'tok', { serverUrl: 'https://zelk.example.org/', token: 'tok' }],
    ['', ' spaced token ', { serverUrl: defaultServerUrl, token: ' spaced token ' }],
  ])('address %j and token %j send %j', async (serverUrl, token, sent) => {
    if (serverUrl !== null) localStorage.setItem('zelk_server_url', serverUrl);
    if (token !== null) localStorage.setItem('zelk_token', token);
    const shell = installFakeShell({ answer: answering() });
    await page.pushSession();
    expect(commandsSent(shell)).toEqual([['alert_set_session', sent]]);
    expect(errors).not.toHaveBeenCalled();
  });

  it.each([
    ['an error text', () => Promise.reject('invalid server address'), 'invalid server address'],
    ['an error object', () => Promise.reject(new Error('lock')), new Error('lock')],
  ])('logs a refusal with %s as "alert session" and resolves', async (_name, refuse, logged) => {
    installFakeShell({ answer: answering({ alert_set_session: refuse }) });
    await expect(page.pushSession()).resolves.toBeUndefined();
    expect(errors.mock.calls).toEqual([['alert session', logged]]);
  });

  it('logs a missing bridge the same way', async () => {
    await page.pushSession();
    expect(errors).toHaveBeenCalledOnce();
    expect(errors.mock.calls[0][0]).toBe('alert session');
    expect(errors.mock.calls[0][1].message).toBe('page bridge is not available');
  });

  it('logs storage that cannot be read, and sends nothing', async () => {
    const shell = installFakeShell({ answer: answering() });
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new DOMException('storage disabled', 'SecurityError');
      },
    });
    await page.pushSession();
    expect(commandsSent(shell)).toEqual([]);
    expect(errors.mock.calls[0][0]).toBe('alert session');
    expect(errors.mock.calls[0][1].message).toBe('storage disabled');
  });
});

describe('registerAlertKey', () => {
  it.each([
    // stored zelk_hotkey, accelerator registered
    [null, 'Control+Alt+Q'],
    ['', 'Control+Alt+Q'],
    ['Control+Shift+F8', 'Control+Shift+F8'],
    ['F8', 'F8'],
  ])('stored %j: shows and registers %j, and shows no problem', async (stored, accelerator) => {
    if (stored !== null) localStorage.setItem('zelk_hotkey', stored);
    const shell = installFakeShell({ answer: answering() });
    await page.registerAlertKey();
    expect(commandsSent(shell)).toEqual([['alert_set_shortcut', { shortcut: accelerator }]]);
    expect(byId('hotkeyDisplay').textContent).toBe(accelerator);
    expect(problemShown()).toBe(false);
    expect(page.alertKeyProblem()).toBeNull();
    expect(errors).not.toHaveBeenCalled();
    // Registering does not write the key.
    expect(localStorage.getItem('zelk_hotkey')).toBe(stored);
  });

  it('shows the key before the native side has answered', async () => {
    localStorage.setItem('zelk_hotkey', 'Alt+F9');
    let answer;
    installFakeShell({
      answer: answering({ alert_set_shortcut: () => new Promise((resolve) => (answer = resolve)) }),
    });
    const registering = page.registerAlertKey();
    expect(byId('hotkeyDisplay').textContent).toBe('Alt+F9');
    answer(null);
    await registering;
  });

  it.each([
    // stored zelk_hotkey, install_info answer, text key
    [null, { other_instance_running: false, direct_install_present: false }, 'hotkey.takenByOther'],
    [null, { other_instance_running: true, direct_install_present: false }, 'hotkey.takenByOtherCopy'],
    ['Control+Alt+K', () => Promise.reject('no answer'), 'hotkey.takenByOther'],
    ['Control+Alt+K', null, 'hotkey.takenByOther'],
  ])('stored %j refused, install_info %j: shows %s with Retry', async (stored, info, key) => {
    if (stored !== null) localStorage.setItem('zelk_hotkey', stored);
    const accelerator = stored ?? 'Control+Alt+Q';
    const shell = installFakeShell({
      answer: answering({
        alert_set_shortcut: () => Promise.reject('HotKey already registered'),
        install_info: info,
      }),
    });
    await page.registerAlertKey();

    expect(commandsSent(shell)).toEqual([
      ['alert_set_shortcut', { shortcut: accelerator }],
      ['install_info', {}],
    ]);
    expect(errors.mock.calls).toEqual([['failed to register hotkey', 'HotKey already registered']]);
    expect(page.alertKeyProblem()).toEqual({ accelerator, error: 'HotKey already registered' });
    expect(byId('hotkeyDisplay').textContent).toBe(accelerator);
    expect(problemShown()).toBe(true);
    expect(byId('hotkeyProblemText').textContent).toBe(translate(key, { shortcut: accelerator }));
    expect(byId('hotkeyRetry').textContent).toBe('Retry');
    // A refused key is not forgotten: it is tried again on Retry and at the next start.
    expect(localStorage.getItem('zelk_hotkey')).toBe(stored);
  });

  it('the problem text reads as written, in the page language', async () => {
    installFakeShell({
      answer: answering({ alert_set_shortcut: () => Promise.reject(new Error('refused')) }),
    });
    await page.registerAlertKey();
    expect(page.alertKeyProblem()).toEqual({ accelerator: 'Control+Alt+Q', error: 'refused' });
    expect(byId('hotkeyProblemText').textContent).toBe(
      englishTexts['hotkey.takenByOther'].replace('{shortcut}', 'Control+Alt+Q'),
    );

    localStorage.setItem('zelk_lang', 'fr');
    await page.registerAlertKey();
    expect(byId('hotkeyProblemText').textContent).toBe(
      translate('hotkey.takenByOther', { shortcut: 'Control+Alt+Q' }),
    );
    expect(byId('hotkeyProblemText').textContent).not.toContain('another program');
  });

  it('storage that cannot be read registers the default key', async () => {
    const shell = installFakeShell({ answer: answering() });
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new DOMException('storage disabled', 'SecurityError');
      },
    });
    await page.registerAlertKey();
    expect(commandsSent(shell)).toEqual([['alert_set_shortcut', { shortcut: 'Control+Alt+Q' }]]);
  });
});

describe('showHotkeyProblem', () => {
  it('hides the box for no problem and asks nothing', async () => {
    const shell = installFakeShell({ answer: answering() });
    await page.showHotkeyProblem({ accelerator: 'F8', error: 'x' });
    expect(problemShown()).toBe(true);
    shell.log.length = 0;
    await page.showHotkeyProblem(null);
    expect(problemShown()).toBe(false);
    expect(page.alertKeyProblem()).toBeNull();
    expect(commandsSent(shell)).toEqual([]);
  });

  it('a problem settled while install_info is answering stays hidden', async () => {
    let answerInfo;
    installFakeShell({
      answer: answering({
        install_info: () => new Promise((resolve) => (answerInfo = resolve)),
      }),
    });
    const showing = page.showHotkeyProblem({ accelerator: 'F8', error: 'refused' });
    // Retry succeeded in the meantime.
    await page.showHotkeyProblem(null);
    answerInfo({ other_instance_running: true, direct_install_present: false });
    await showing;
    expect(problemShown()).toBe(false);
    expect(page.alertKeyProblem()).toBeNull();
    expect(byId('hotkeyProblemText').textContent).toBe('');
  });

  it('the last of two overlapping problems is the one shown', async () => {
    const pending = [];
    installFakeShell({
      answer: answering({ install_info: () => new Promise((resolve) => pending.push(resolve)) }),
    });
    const first = page.showHotkeyProblem({ accelerator: 'F8', error: 'a' });
    const second = page.showHotkeyProblem({ accelerator: 'F9', error: 'b' });
    pending[1]({ other_instance_running: false });
    pending[0]({ other_instance_running: true });
    await Promise.all([first, second]);
    expect(byId('hotkeyProblemText').textContent).toBe(translate('hotkey.takenByOther', { shortcut: 'F9' }));
  });
});
