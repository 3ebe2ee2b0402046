// The member's sign-in handed to the native side, and the system-wide alert key.

import { invoke, loadServerSettings, storageKeys, translate } from '../shared/messageLines.js';

export const defaultAlertKey = 'Control+Alt+Q';

/**
 * The accelerator that could not be registered and the native error text, or null.
 * @type {{accelerator: string, error: string} | null}
 */
export let alertKeyProblem = null;

/** Text of a rejected command: the native side rejects with plain text. */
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
    await invoke('alert_set_session', { serverUrl, token });
  } catch (err) {
    console.error('alert session', err);
  }
}

/** Shows the stored alert key and registers it; a refusal is shown with Retry. */
export async function registerAlertKey() {
  const accelerator = savedAlertKey();
  const display = document.getElementById('hotkeyDisplay');
  if (display) display.textContent = accelerator;
  try {
    await invoke('alert_set_shortcut', { shortcut: accelerator });
  } catch (err) {
    console.error('failed to register hotkey', err);
    await showHotkeyProblem({ accelerator, error: failureText(err) });
    return;
  }
  await showHotkeyProblem(null);
}

/** @param {{accelerator: string, error: string} | null} problem */
export async function showHotkeyProblem(problem) {
  alertKeyProblem = problem ?? null;
  const box = document.getElementById('hotkeyProblem');
  if (!problem) {
    box?.classList.add('hidden');
    return;
  }
  let info = null;
  try {
    info = await invoke('install_info');
  } catch {
    // No answer: explained as another program holding the key.
  }
  // A Retry may have settled the key while install_info was answering.
  if (alertKeyProblem !== problem) return;
  const key = info?.other_instance_running === true ? 'hotkey.takenByOtherCopy' : 'hotkey.takenByOther';
  const text = document.getElementById('hotkeyProblemText');
  if (text) text.textContent = translate(key, { shortcut: problem.accelerator });
  box?.classList.remove('hidden');
}
