// Choosing the alert key: the accelerator of a key press, and the capture on the page.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translate } from '../src/shared/messageLines.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';
import { answering, commandsSent, settle, showMainPage } from './helpers/mainPage.js';
import { byId, freshMain, keyDown } from './mainSupport.js';

let page;
let errors;
beforeEach(async () => {
  localStorage.clear();
  showMainPage();
  page = await freshMain();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  page.resetCapture();
  removeFakeShell();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('acceleratorFromKeyEvent', () => {
  it.each([
    ['Control alone gives nothing yet', 'ControlLeft', { ctrl: true }, null],
    ['Alt alone', 'AltLeft', { alt: true }, null],
    ['Shift alone', 'ShiftRight', { shift: true }, null],
    ['the Windows key alone', 'MetaLeft', { meta: true }, null],
    ['F13 is not a key of the table', 'F13', { ctrl: true, alt: true }, null],
    ['an unmapped key', 'Semicolon', { ctrl: true }, null],
    ['Control+Alt+K', 'KeyK', { ctrl: true, alt: true }, 'Control+Alt+K'],
    ['the default key', 'KeyQ', { ctrl: true, alt: true }, 'Control+Alt+Q'],
    ['Shift with the digit 1', 'Digit1', { shift: true }, 'Shift+1'],
    ['the keypad 5', 'Numpad5', {}, 'Numpad5'],
    ['a keypad operator', 'NumpadAdd', { ctrl: true }, 'Control+NumpadAdd'],
    ['Super after the other modifiers', 'KeyZ', { meta: true, shift: true, alt: true, ctrl: true }, 'Control+Alt+Shift+Super+Z'],
    ['Super and Control', 'F5', { meta: true, ctrl: true }, 'Control+Super+F5'],
    ['a lone function key', 'F8', {}, 'F8'],
    ['F12', 'F12', { alt: true }, 'Alt+F12'],
    ['a lone letter', 'KeyA', {}, 'A'],
    ['Space', 'Space', { ctrl: true }, 'Control+Space'],
    ['Enter', 'Enter', { alt: true }, 'Alt+Enter'],
    ['Escape', 'Escape', {}, 'Escape'],
    ['Tab', 'Tab', { ctrl: true }, 'Control+Tab'],
    ['Backspace', 'Backspace', { shift: true }, 'Shift+Backspace'],
    ['the up arrow', 'ArrowUp', { ctrl: true }, 'Control+Up'],
    ['the down arrow', 'ArrowDown', {}, 'Down'],
    ['the left arrow', 'ArrowLeft', { alt: true }, 'Alt+Left'],
    ['the right arrow', 'ArrowRight', { shift: true }, 'Shift+Right'],
  ])('%s', (_what, code, mods, expected) => {
    expect(page.acceleratorFromKeyEvent(keyDown(code, mods))).toBe(expected);
  });
});

describe('capturing a new alert key', () => {
  function press(code, mods) {
    const event = keyDown(code, mods);
    document.dispatchEvent(event);
    return event;
  }

  it('Control alone, then Control+Alt+F13, then Control+Alt+K: the capture ends with Control+Alt+K', async () => {
    const shell = installFakeShell({ answer: answering() });
    page.attachCaptureHandlers();
    byId('changeHotkeyBtn').click();
    expect(byId('hotkeyDisplay').textContent).toBe(translate('hotkey.pressKeys'));
    expect(byId('hotkeyDisplay').classList.contains('recording')).toBe(true);
    expect(byId('changeHotkeyBtn').disabled).toBe(true);

    expect(press('ControlLeft', { ctrl: true }).defaultPrevented).toBe(true);
    press('F13', { ctrl: true, alt: true });
    expect(page.capturing()).toBe(true);
    expect(commandsSent(shell)).toEqual([]);

    press('KeyK', { ctrl: true, alt: true });
    expect(page.capturing()).toBe(false);
    expect(byId('hotkeyDisplay').classList.contains('recording')).toBe(false);
    expect(byId('changeHotkeyBtn').disabled).toBe(false);
    await settle();
    expect(commandsSent(shell)).toEqual([['alert_set_shortcut', { shortcut: 'Control+Alt+K' }]]);
    expect(localStorage.getItem('zelk_hotkey')).toBe('Control+Alt+K');
    expect(byId('hotkeyDisplay').textContent).toBe('Control+Alt+K');
    expect(byId('hotkeyProblem').classList.contains('hidden')).toBe(true);

    // The capture listener is gone: later keys change nothing.
    press('KeyJ', { ctrl: true, alt: true });
    await settle();
    expect(commandsSent(shell)).toHaveLength(1);
  });

  it('Escape alone cancels: the stored key is shown again and nothing is registered', async () => {
    localStorage.setItem('zelk_hotkey', 'Control+Shift+F8');
    const shell = installFakeShell({ answer: answering() });
    page.attachCaptureHandlers();
    byId('changeHotkeyBtn').click();
    press('Escape');
    await settle();
    expect(page.capturing()).toBe(false);
    expect(byId('hotkeyDisplay').textContent).toBe('Control+Shift+F8');
    expect(byId('changeHotkeyBtn').disabled).toBe(false);
    expect(commandsSent(shell)).toEqual([]);
    expect(localStorage.getItem('zelk_hotkey')).toBe('Control+Shift+F8');
  });

  it('Control+Escape is a key like any other', async () => {
    const shell = installFakeShell({ answer: answering() });
    page.attachCaptureHandlers();
    byId('changeHotkeyBtn').click();
    press('Escape', { ctrl: true });
    await settle();
    expect(commandsSent(shell)).toEqual([['alert_set_shortcut', { shortcut: 'Control+Escape' }]]);
  });

  it('the page shortcut for the advanced section does not fire while capturing', async () => {
    installFakeShell({ answer: answering() });
    page.attachCaptureHandlers();
    page.attachAdvancedHandlers();
    byId('changeHotkeyBtn').click();
    press('KeyA', { ctrl: true, shift: true });
    await settle();
    expect(byId('manualTokenDetails').classList.contains('hidden')).toBe(true);
    expect(localStorage.getItem('zelk_hotkey')).toBe('Control+Shift+A');
  });

  it('a refused key: a message box, the stored key shown and kept, and the stored key registered again', async () => {
    localStorage.setItem('zelk_hotkey', 'Control+Alt+P');
    const shell = installFakeShell({
      answer: answering({
        alert_set_shortcut: (args) => (args.shortcut === 'Alt+F4' ? Promise.reject('HotKey already registered') : null),
      }),
    });
    // The web view's blocking message box.
    const alerts = vi.fn();
    vi.stubGlobal('alert', alerts);
    page.attachCaptureHandlers();
    byId('changeHotkeyBtn').click();
    press('F4', { alt: true });
    await settle();
    await settle();
    expect(alerts.mock.calls).toEqual([[translate('hotkey.registerError', { shortcut: 'Alt+F4' })]]);
    expect(errors.mock.calls[0]).toEqual(['could not register the shortcut', 'Alt+F4', 'HotKey already registered']);
    expect(localStorage.getItem('zelk_hotkey')).toBe('Control+Alt+P');
    expect(byId('hotkeyDisplay').textContent).toBe('Control+Alt+P');
    expect(commandsSent(shell)).toEqual([
      ['alert_set_shortcut', { shortcut: 'Alt+F4' }],
      ['alert_set_shortcut', { shortcut: 'Control+Alt+P' }],
    ]);
  });
});
