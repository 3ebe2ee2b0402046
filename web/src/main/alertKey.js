// @ts-check
// The member's sign-in handed to the native side, and the system-wide alert key.

import {
  commands,
  elementById,
  invoke,
  loadServerSettings,
  storageKeys,
  translate,
} from '../shared/messageLines.js';

export const defaultAlertKey = 'Control+Alt+Q';

/** @typedef {{accelerator: string, error: string}} AlertKeyProblem */

/**
 * The accelerator that could not be registered and the native error text, or null.
 * @type {AlertKeyProblem | null}
 */
let problemShown = null;

/** The alert key's problem being shown, or null when the key is registered. */
export function alertKeyProblem() {
  return problemShown;
}

/**
 * The alert key's elements of the main page.
 * @typedef {{display: HTMLElement, problem: HTMLElement, problemText: HTMLElement, retry: HTMLElement}} HotkeyView
 */

/** @type {HotkeyView | null} */
let view = null;

/** The alert key's elements, looked up once; throws when the markup lacks one. */
export function hotkeyView() {
  view ??= {
    display: elementById('hotkeyDisplay'),
    problem: elementById('hotkeyProblem'),
    problemText: elementById('hotkeyProblemText'),
    retry: elementById('hotkeyRetry'),
  };
  return view;
}

/** Forgets the problem and the looked-up elements, as a newly loaded page (for tests). */
export function resetAlertKey() {
  problemShown = null;
  view = null;
}

/**
 * Text of a rejected command: the native side rejects with plain text.
 * @param {unknown} err
 */
export function failureText(err) {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return String(err);
}

/**
 * The stored alert key, read afresh. An empty value is no accelerator, and storage
 * that cannot be read must not leave the member without a key: both give the default.
 */
export function savedAlertKey() {
  let stored = null;
  try {
    stored = localStorage.getItem(storageKeys.hotkey);
  } catch {
    // Storage disabled: fall back to the default key.
  }
  return stored ? stored : defaultAlertKey;
}

/** Hands the stored sign-in to the native side, which sends the alert under it. */
export async function pushSession() {
  try {
    const { serverUrl, token } = loadServerSettings();
    await invoke(commands.alert_set_session, { serverUrl, token });
  } catch (err) {
    console.error('alert session', err);
  }
}

/** Shows the stored alert key and registers it; a refusal is shown with Retry. */
export async function registerAlertKey() {
  const accelerator = savedAlertKey();
  hotkeyView().display.textContent = accelerator;
  try {
    await invoke(commands.alert_set_shortcut, { shortcut: accelerator });
  } catch (err) {
    console.error('failed to register hotkey', err);
    await showHotkeyProblem({ accelerator, error: failureText(err) });
    return;
  }
  await showHotkeyProblem(null);
}

/**
 * Shows why the key could not be registered, or hides the box for null.
 * @param {AlertKeyProblem | null} problem
 */
export async function showHotkeyProblem(problem) {
  const elements = hotkeyView();
  problemShown = problem ?? null;
  if (!problem) {
    elements.problem.classList.add('hidden');
    return;
  }
  let info = null;
  try {
    info = await invoke(commands.install_info);
  } catch {
    // No answer: explained as another program holding the key.
  }
  // A Retry may have settled the key while install_info was answering.
  if (problemShown !== problem) return;
  const key = info?.other_instance_running === true ? 'hotkey.takenByOtherCopy' : 'hotkey.takenByOther';
  elements.problemText.textContent = translate(key, { shortcut: problem.accelerator });
  elements.problem.classList.remove('hidden');
}
