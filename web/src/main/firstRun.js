// @ts-check
// The prompt of the first start: start with Windows (only on the member's "Yes"), and a
// check of the microphone.

import { commands, elementById, invoke, storageKeys, translate } from '../shared/messageLines.js';
import { setShown } from './elements.js';
import { openMicSettings, requestMicAccess } from './mic.js';
import { refreshStartupSettings, showStartupState } from './startup.js';

/**
 * @typedef {{prompt: HTMLElement, yes: HTMLButtonElement, no: HTMLElement, mic: HTMLElement, micSettings: HTMLElement}} FirstRunView
 * @type {FirstRunView | null}
 */
let view = null;

/** The prompt's elements, looked up once. */
export function firstRunView() {
  view ??= {
    prompt: elementById('startupPrompt'),
    yes: /** @type {HTMLButtonElement} */ (elementById('startupYes')),
    no: elementById('startupNo'),
    mic: elementById('firstRunMic'),
    micSettings: elementById('firstRunMicSettings'),
  };
  return view;
}

/** For tests: the state of a freshly loaded page. */
export function resetFirstRun() {
  view = null;
}

/** Stores the answer; storage that refuses is ignored, the prompt closes all the same. @param {string} answer */
function remember(answer) {
  try {
    localStorage.setItem(storageKeys.startupAsked, answer);
  } catch {
    // The prompt comes back at the next load.
  }
}

/** "Yes, enable": start with Windows, minimised; a refusal is told in a message box. */
export async function acceptStartup() {
  const { prompt, yes } = firstRunView();
  yes.disabled = true;
  try {
    showStartupState(await invoke(commands.startup_set_enabled, { enabled: true }));
    await invoke(commands.set_start_minimized, { value: true });
  } catch (err) {
    console.error('first-run startup', err);
    window.alert(translate('startup.error'));
  }
  remember('yes');
  setShown(prompt, false);
  await refreshStartupSettings();
}

export function declineStartup() {
  remember('no');
  setShown(firstRunView().prompt, false);
}

/** The microphone block: opening it once lets the system ask the member. */
async function checkMicrophone() {
  const { mic, micSettings } = firstRunView();
  mic.textContent = translate('mic.checking');
  const status = await requestMicAccess();
  mic.textContent = status === 'ok' ? translate('mic.ready') : translate(`mic.${status}`);
  setShown(micSettings, status !== 'ok' && status !== 'no_device');
}

/** Shows the prompt unless it was answered before (any stored answer counts). */
export async function showFirstRunPrompt() {
  let asked = null;
  try {
    asked = localStorage.getItem(storageKeys.startupAsked);
  } catch {
    return;
  }
  if (asked !== null) return;
  const { prompt, yes, no, micSettings } = firstRunView();
  yes.addEventListener('click', () => {
    acceptStartup();
  });
  no.addEventListener('click', declineStartup);
  micSettings.addEventListener('click', openMicSettings);
  setShown(prompt, true);
  yes.focus();
  await checkMicrophone();
}
