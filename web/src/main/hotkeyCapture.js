// @ts-check
// Choosing a new alert key: the next key combination pressed on the page.

import { commands, elementById, invoke, storageKeys, translate } from '../shared/messageLines.js';
import { failureText, hotkeyView, registerAlertKey, savedAlertKey, showHotkeyProblem } from './alertKey.js';

/** @type {Record<string, string>} */
const namedKeys = {
  Space: 'Space',
  Enter: 'Enter',
  Escape: 'Escape',
  Tab: 'Tab',
  Backspace: 'Backspace',
  ArrowUp: 'Up',
  ArrowDown: 'Down',
  ArrowLeft: 'Left',
  ArrowRight: 'Right',
};

/** @param {string} code a physical key code */
function keyName(code) {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  if (code.startsWith('Numpad') && code.length > 'Numpad'.length) return code;
  if (/^F([1-9]|1[0-2])$/.test(code)) return code;
  return namedKeys[code] ?? null;
}

/**
 * The accelerator text of a key press, or null for a modifier alone or an unmapped key.
 * @param {Pick<KeyboardEvent, 'code' | 'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey'>} event
 * @returns {string | null}
 */
export function acceleratorFromKeyEvent(event) {
  const key = keyName(event.code);
  if (key === null) return null;
  const parts = [];
  if (event.ctrlKey) parts.push('Control');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');
  if (event.metaKey) parts.push('Super');
  parts.push(key);
  return parts.join('+');
}

/** @type {((event: KeyboardEvent) => void) | null} */
let captureListener = null;

/** @type {{display: HTMLElement, change: HTMLButtonElement} | null} */
let view = null;

/** The capture's elements, looked up once. */
export function captureView() {
  view ??= {
    display: hotkeyView().display,
    change: /** @type {HTMLButtonElement} */ (elementById('changeHotkeyBtn')),
  };
  return view;
}

export function capturing() {
  return captureListener !== null;
}

function removeListener() {
  if (captureListener) document.removeEventListener('keydown', captureListener, true);
  captureListener = null;
}

/** For tests: the state of a freshly loaded page. */
export function resetCapture() {
  removeListener();
  view = null;
}

function endCapture() {
  removeListener();
  const { display, change } = captureView();
  display.classList.remove('recording');
  change.disabled = false;
}

/**
 * Registers a new accelerator; it is stored only once the native side took it.
 * @param {string} accelerator
 */
export async function useNewAlertKey(accelerator) {
  const { display } = captureView();
  try {
    await invoke(commands.alert_set_shortcut, { shortcut: accelerator });
  } catch (err) {
    display.textContent = savedAlertKey();
    console.error('could not register the shortcut', accelerator, failureText(err));
    window.alert(translate('hotkey.registerError', { shortcut: accelerator }));
    // The native side dropped the old key before it tried the new one: take the
    // stored key back, so the member is not left without one.
    await registerAlertKey();
    return;
  }
  localStorage.setItem(storageKeys.hotkey, accelerator);
  display.textContent = accelerator;
  await showHotkeyProblem(null);
}

/** `changeHotkeyBtn`: the next key press that gives an accelerator becomes the alert key. */
export function startCapture() {
  if (capturing()) return;
  const { display, change } = captureView();
  display.textContent = translate('hotkey.pressKeys');
  display.classList.add('recording');
  change.disabled = true;
  /** @param {KeyboardEvent} event */
  captureListener = (event) => {
    // Ahead of the page's own shortcuts: while capturing, a key is only a key.
    event.preventDefault();
    event.stopPropagation();
    if (event.code === 'Escape' && !event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey) {
      endCapture();
      display.textContent = savedAlertKey();
      return;
    }
    const accelerator = acceleratorFromKeyEvent(event);
    if (accelerator === null) return;
    endCapture();
    useNewAlertKey(accelerator);
  };
  document.addEventListener('keydown', captureListener, true);
}

/** What `hotkeyDisplay` shows after a language change. */
export function renderHotkeyDisplay() {
  captureView().display.textContent = capturing() ? translate('hotkey.pressKeys') : savedAlertKey();
}

export function attachCaptureHandlers() {
  captureView().change.addEventListener('click', startCapture);
}
