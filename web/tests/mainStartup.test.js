// The microphone box, the start-up switches and the first-run prompt, over the page
// bridge with the native answers given by each case.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setLanguage, translate } from '../src/shared/messageLines.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';
import { answering, commandsSent, settle, showMainPage } from './helpers/mainPage.js';
import { byId, freshMain } from './mainSupport.js';

let page;
let errors;
let alerts;

beforeEach(async () => {
  localStorage.clear();
  showMainPage();
  page = await freshMain();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  // The web view's blocking message box.
  alerts = vi.fn();
  vi.stubGlobal('alert', alerts);
});
afterEach(() => {
  page.resetMainPage();
  removeFakeShell();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const shown = (id) => !byId(id).classList.contains('hidden');
const names = (shell) => commandsSent(shell).map(([command]) => command);
const disabled = { enabled: false, state: 'disabled' };
const enabled = { enabled: true, state: 'enabled' };

describe('the microphone box', () => {
  it.each([
    ['ok', null, false, false],
    ['pending', 'mic.pending', true, true],
    ['denied_app', 'mic.denied_app', false, true],
    ['denied_desktop', 'mic.denied_desktop', false, true],
    ['disabled_global', 'mic.disabled_global', false, true],
    ['no_device', 'mic.no_device', false, false],
  ])('%s', async (status, key, request, settings) => {
    installFakeShell({ answer: answering({ mic_status: { status } }) });
    expect(await page.refreshMicStatus()).toBe(status);
    expect(shown('micProblem')).toBe(key !== null);
    if (key === null) return;
    expect(byId('micProblemText').textContent).toBe(translate(key));
    expect([shown('micRequest'), shown('micOpenSettings')]).toEqual([request, settings]);
  });

  it.each([
    ['a failure', () => Promise.reject('no microphone service')],
    ['an unknown status', { status: 'weird' }],
    ['no status', {}],
  ])('%s counts as "ok": the box is hidden', async (_what, answer) => {
    installFakeShell({ answer: answering({ mic_status: { status: 'no_device' } }) });
    await page.refreshMicStatus();
    installFakeShell({ answer: answering({ mic_status: answer }) });
    expect(await page.refreshMicStatus()).toBe('ok');
    expect(shown('micProblem')).toBe(false);
  });

  it('"pending": "Ask for permission" shows what mic_request answers', async () => {
    const shell = installFakeShell({ answer: answering({ mic_status: { status: 'pending' }, mic_request: { status: 'denied_app' } }) });
    page.attachMicHandlers();
    await page.refreshMicStatus();
    byId('micRequest').click();
    await settle();
    expect(names(shell)).toEqual(['mic_status', 'mic_request']);
    expect(byId('micProblemText').textContent).toBe(translate('mic.denied_app'));
    expect([shown('micRequest'), shown('micOpenSettings')]).toEqual([false, true]);
  });

  it('the settings link opens the privacy page; a failure is ignored', async () => {
    const shell = installFakeShell({ answer: answering({ open_mic_settings: () => Promise.reject('cannot open') }) });
    page.attachMicHandlers();
    byId('micOpenSettings').click();
    await settle();
    expect(names(shell)).toEqual(['open_mic_settings']);
    expect(errors).not.toHaveBeenCalled();
  });

  it('the status is asked again whenever the window gains the focus', async () => {
    let status = 'ok';
    const shell = installFakeShell({ answer: answering({ mic_status: () => ({ status }) }) });
    page.attachMicHandlers();
    status = 'disabled_global';
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(names(shell)).toEqual(['mic_status']);
    expect(byId('micProblemText').textContent).toBe(translate('mic.disabled_global'));
  });

  it('a language change redraws the box from the remembered status', async () => {
    installFakeShell({ answer: answering({ mic_status: { status: 'no_device' } }) });
    await page.refreshMicStatus();
    setLanguage('ru');
    page.renderMicBox();
    expect(byId('micProblemText').textContent).toBe(translate('mic.no_device'));
    expect(byId('micProblemText').textContent).not.toBe('No microphone found. Alerts still go out, but without voice. Plug in a microphone to send voice messages.');
  });
});

describe('the start-up switches', () => {
  it.each([
    ['enabled', enabled, true, false, null, false],
    ['disabled', disabled, false, false, null, false],
    ['disabled by the user', { enabled: false, state: 'disabled_by_user' }, false, true, 'startup.disabledByUser', true],
    ['disabled by a policy', { enabled: false, state: 'disabled_by_policy' }, false, true, 'startup.disabledByPolicy', false],
    ['a failed query', () => Promise.reject('cannot read'), false, false, null, false],
  ])('%s', async (_what, state, checked, locked, note, link) => {
    installFakeShell({ answer: answering({ startup_state: state, get_start_minimized: true }) });
    await page.refreshStartupSettings();
    expect([byId('startWithWindows').checked, byId('startWithWindows').disabled]).toEqual([checked, locked]);
    expect(shown('startupNote')).toBe(note !== null);
    if (note) expect(byId('startupNote').textContent).toBe(translate(note));
    expect(shown('openStartupSettings')).toBe(link);
    expect(byId('startMinimized').checked).toBe(true);
  });

  it.each([
    ['false', false, false],
    ['a failure', () => Promise.reject('cannot read'), false],
    ['a text', 'true', false],
  ])('get_start_minimized answering %s: unchecked', async (_what, answer, checked) => {
    installFakeShell({ answer: answering({ startup_state: disabled, get_start_minimized: answer }) });
    byId('startMinimized').checked = true;
    await page.refreshStartupSettings();
    expect(byId('startMinimized').checked).toBe(checked);
  });

  it('checking "Start with Windows" switches it on and shows what the native side reads back', async () => {
    let on = false;
    const shell = installFakeShell({
      answer: answering({
        startup_state: () => (on ? enabled : disabled),
        startup_set_enabled: (args) => {
          on = args.enabled;
          return on ? enabled : disabled;
        },
      }),
    });
    page.attachStartupHandlers();
    byId('startWithWindows').checked = true;
    byId('startWithWindows').dispatchEvent(new Event('change'));
    await vi.waitFor(() => expect(names(shell)).toContain('get_start_minimized'));
    expect(commandsSent(shell)).toEqual([
      ['startup_set_enabled', { enabled: true }],
      ['startup_state', {}],
      ['get_start_minimized', {}],
    ]);
    expect(byId('startWithWindows').checked).toBe(true);
    expect(alerts).not.toHaveBeenCalled();
  });

  it('unchecking "Start minimized" writes false, and the box shows what get_start_minimized then answers', async () => {
    let minimized = true;
    const shell = installFakeShell({
      answer: answering({
        startup_state: disabled,
        get_start_minimized: () => minimized,
        set_start_minimized: (args) => {
          minimized = args.value;
          return null;
        },
      }),
    });
    page.attachStartupHandlers();
    await page.refreshStartupSettings();
    shell.log.length = 0;
    byId('startMinimized').checked = false;
    byId('startMinimized').dispatchEvent(new Event('change'));
    await vi.waitFor(() => expect(names(shell)).toContain('get_start_minimized'));
    expect(commandsSent(shell)[0]).toEqual(['set_start_minimized', { value: false }]);
    expect(byId('startMinimized').checked).toBe(false);
  });

  it.each([
    ['startWithWindows', 'startup_set_enabled', 'start with Windows'],
    ['startMinimized', 'set_start_minimized', 'start minimized'],
  ])('a refused change of %s: logged, one message box, then the real state', async (id, command, line) => {
    const shell = installFakeShell({
      answer: answering({ startup_state: disabled, get_start_minimized: false, [command]: () => Promise.reject('Permission denied') }),
    });
    page.attachStartupHandlers();
    byId(id).checked = true;
    byId(id).dispatchEvent(new Event('change'));
    await vi.waitFor(() => expect(names(shell)).toContain('get_start_minimized'));
    expect(errors.mock.calls).toEqual([[line, 'Permission denied']]);
    expect(alerts.mock.calls).toEqual([[translate('startup.error')]]);
    expect(byId(id).checked).toBe(false);
  });

  it('the switches are read again whenever the window gains the focus', async () => {
    let state = disabled;
    const shell = installFakeShell({ answer: answering({ startup_state: () => state, get_start_minimized: false }) });
    page.attachStartupHandlers();
    state = { enabled: false, state: 'disabled_by_user' };
    window.dispatchEvent(new Event('focus'));
    await vi.waitFor(() => expect(names(shell)).toEqual(['startup_state', 'get_start_minimized']));
    expect([byId('startWithWindows').disabled, shown('startupNote'), shown('openStartupSettings')]).toEqual([true, true, true]);
  });

  it('"Open startup settings" opens the settings page; a failure is ignored', async () => {
    const shell = installFakeShell({ answer: answering({ open_startup_settings: () => Promise.reject('cannot open') }) });
    page.attachStartupHandlers();
    byId('openStartupSettings').click();
    await settle();
    expect(names(shell)).toEqual(['open_startup_settings']);
    expect(errors).not.toHaveBeenCalled();
  });

  it('a language change redraws the note from the remembered state', async () => {
    installFakeShell({ answer: answering({ startup_state: { enabled: false, state: 'disabled_by_policy' } }) });
    await page.refreshStartupSettings();
    setLanguage('es');
    page.renderStartupNote();
    expect(byId('startupNote').textContent).toBe(translate('startup.disabledByPolicy'));
    expect(translate('startup.disabledByPolicy')).not.toBe(
      'Starting with Windows is blocked by a policy on this PC (set by its administrator).',
    );
  });
});

describe('the first-run prompt', () => {
  /** The native side for the prompt: every answer may be replaced. */
  function nativeSide(overrides = {}) {
    return installFakeShell({
      answer: answering({
        startup_state: disabled,
        get_start_minimized: false,
        startup_set_enabled: enabled,
        mic_request: { status: 'ok' },
        ...overrides,
      }),
    });
  }

  it.each([['yes'], ['no'], [''], ['anything']])('zelk_startup_asked holding %j: no prompt', async (stored) => {
    localStorage.setItem('zelk_startup_asked', stored);
    const shell = nativeSide();
    await page.showFirstRunPrompt();
    expect(shown('startupPrompt')).toBe(false);
    expect(commandsSent(shell)).toEqual([]);
  });

  it('storage that cannot be read: no prompt', async () => {
    const shell = nativeSide();
    const refuse = () => {
      throw new DOMException('storage disabled', 'SecurityError');
    };
    vi.stubGlobal('localStorage', { getItem: refuse, setItem: refuse, removeItem: refuse });
    await page.showFirstRunPrompt();
    expect(shown('startupPrompt')).toBe(false);
    expect(commandsSent(shell)).toEqual([]);
  });

  it('shown with the focus on "Yes", and the microphone checked', async () => {
    let answerMic;
    const shell = nativeSide({ mic_request: () => new Promise((resolve) => (answerMic = resolve)) });
    const showing = page.showFirstRunPrompt();
    expect(shown('startupPrompt')).toBe(true);
    expect(document.activeElement).toBe(byId('startupYes'));
    expect(byId('firstRunMic').textContent).toBe(translate('mic.checking'));
    await vi.waitFor(() => expect(answerMic).toBeDefined());
    answerMic({ status: 'ok' });
    await showing;
    expect(byId('firstRunMic').textContent).toBe(translate('mic.ready'));
    expect(shown('firstRunMicSettings')).toBe(false);
    expect(names(shell)).toEqual(['mic_request']);
  });

  it.each([
    ['no_device', 'mic.no_device', false],
    ['pending', 'mic.pending', true],
    ['denied_desktop', 'mic.denied_desktop', true],
    ['disabled_global', 'mic.disabled_global', true],
  ])('the microphone status %s: its text, the settings link %s', async (status, key, link) => {
    nativeSide({ mic_request: { status } });
    await page.showFirstRunPrompt();
    expect(byId('firstRunMic').textContent).toBe(translate(key));
    expect(shown('firstRunMicSettings')).toBe(link);
    // The main box shows the same status.
    expect(byId('micProblemText').textContent).toBe(translate(key));
  });

  it('the prompt\'s settings link opens the microphone privacy page', async () => {
    const shell = nativeSide({ mic_request: { status: 'denied_app' } });
    await page.showFirstRunPrompt();
    shell.log.length = 0;
    byId('firstRunMicSettings').click();
    await settle();
    expect(names(shell)).toEqual(['open_mic_settings']);
  });

  it('"Yes": start with Windows, minimised; "yes" stored, the prompt closed, the switches read again', async () => {
    const shell = nativeSide({ startup_state: enabled, get_start_minimized: true });
    await page.showFirstRunPrompt();
    shell.log.length = 0;
    byId('startupYes').click();
    expect(byId('startupYes').disabled).toBe(true);
    await vi.waitFor(() => expect(names(shell)).toContain('get_start_minimized'));
    expect(commandsSent(shell)).toEqual([
      ['startup_set_enabled', { enabled: true }],
      ['set_start_minimized', { value: true }],
      ['startup_state', {}],
      ['get_start_minimized', {}],
    ]);
    expect(localStorage.getItem('zelk_startup_asked')).toBe('yes');
    expect(shown('startupPrompt')).toBe(false);
    expect([byId('startWithWindows').checked, byId('startMinimized').checked]).toEqual([true, true]);
    expect(alerts).not.toHaveBeenCalled();
  });

  it.each([
    ['startup_set_enabled fails: set_start_minimized is not called', 'startup_set_enabled', ['startup_set_enabled']],
    ['set_start_minimized fails', 'set_start_minimized', ['startup_set_enabled', 'set_start_minimized']],
  ])('%s; one message box, "yes" stored, the prompt closed', async (_what, failing, sent) => {
    const shell = nativeSide({ [failing]: () => Promise.reject('cannot write the entry') });
    await page.showFirstRunPrompt();
    shell.log.length = 0;
    byId('startupYes').click();
    await vi.waitFor(() => expect(names(shell)).toContain('get_start_minimized'));
    expect(names(shell)).toEqual([...sent, 'startup_state', 'get_start_minimized']);
    expect(alerts.mock.calls).toEqual([[translate('startup.error')]]);
    expect(errors.mock.calls).toEqual([['first-run startup', 'cannot write the entry']]);
    expect(localStorage.getItem('zelk_startup_asked')).toBe('yes');
    expect(shown('startupPrompt')).toBe(false);
  });

  it('"Not now": "no" stored, the prompt closed, nothing switched on', async () => {
    const shell = nativeSide();
    await page.showFirstRunPrompt();
    shell.log.length = 0;
    byId('startupNo').click();
    await settle();
    expect(localStorage.getItem('zelk_startup_asked')).toBe('no');
    expect(shown('startupPrompt')).toBe(false);
    expect(commandsSent(shell)).toEqual([]);
  });

  it('storage that refuses the answer: the prompt closes all the same', async () => {
    nativeSide();
    await page.showFirstRunPrompt();
    const store = localStorage;
    vi.stubGlobal('localStorage', {
      getItem: (key) => store.getItem(key),
      setItem: () => {
        throw new DOMException('full', 'QuotaExceededError');
      },
      removeItem: (key) => store.removeItem(key),
    });
    byId('startupNo').click();
    expect(shown('startupPrompt')).toBe(false);
  });

  it('the whole load: the prompt after the switches, once per stored answer', async () => {
    const shell = nativeSide();
    await page.loadMainPage();
    expect(shown('startupPrompt')).toBe(true);
    const order = names(shell);
    expect(order.indexOf('get_start_minimized')).toBeLessThan(order.indexOf('mic_request'));
    byId('startupNo').click();
    page.resetMainPage();
    showMainPage();
    page = await freshMain();
    nativeSide();
    await page.loadMainPage();
    expect(shown('startupPrompt')).toBe(false);
  });
});
