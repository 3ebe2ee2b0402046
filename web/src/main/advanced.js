// @ts-check
// The hidden advanced section: the server address and a manual token.

import { defaultServerUrl, elementById, loadServerSettings, translate } from '../shared/messageLines.js';
import { setShown } from './elements.js';
import { refreshAll } from './refresh.js';
import { applySession } from './session.js';

/**
 * @typedef {{details: HTMLDetailsElement, serverUrl: HTMLInputElement, token: HTMLInputElement,
 *   toggleToken: HTMLElement, saveConfig: HTMLElement}} AdvancedView
 */

/** @type {AdvancedView | null} */
let view = null;

/** The advanced section's elements, looked up once. */
export function advancedView() {
  view ??= {
    details: /** @type {HTMLDetailsElement} */ (elementById('manualTokenDetails')),
    serverUrl: /** @type {HTMLInputElement} */ (elementById('serverUrl')),
    token: /** @type {HTMLInputElement} */ (elementById('token')),
    toggleToken: elementById('toggleToken'),
    saveConfig: elementById('saveConfig'),
  };
  return view;
}

/** For tests: the state of a freshly loaded page. */
export function resetAdvanced() {
  view = null;
}

/** Fills the inputs from storage. */
export function fillAdvancedSection() {
  const { serverUrl, token } = loadServerSettings();
  const elements = advancedView();
  elements.serverUrl.value = serverUrl;
  elements.serverUrl.placeholder = defaultServerUrl;
  elements.token.value = token;
}

/**
 * Control+Shift+A (without Alt) shows and opens the section, or hides and closes it.
 * @param {KeyboardEvent} event
 */
export function onAdvancedShortcut(event) {
  if (!event.ctrlKey || !event.shiftKey || event.altKey || event.code !== 'KeyA') return;
  event.preventDefault();
  const { details } = advancedView();
  const show = details.classList.contains('hidden');
  setShown(details, show);
  details.open = show;
}

/** Shows or hides the token's characters; the button names what it would do next. */
export function toggleToken() {
  const { token: input, toggleToken: button } = advancedView();
  const reveal = input.type === 'password';
  input.type = reveal ? 'text' : 'password';
  const key = reveal ? 'settings.hideToken' : 'settings.showToken';
  // Kept on the button, so a language change translates it.
  button.setAttribute('data-i18n', key);
  button.textContent = translate(key);
}

/** Saves both inputs, trimmed; an empty token signs out. */
export async function saveConfig() {
  const elements = advancedView();
  await applySession({ serverUrl: elements.serverUrl.value.trim(), token: elements.token.value.trim() });
  await refreshAll();
}

export function attachAdvancedHandlers() {
  const elements = advancedView();
  document.addEventListener('keydown', onAdvancedShortcut);
  elements.toggleToken.addEventListener('click', toggleToken);
  elements.saveConfig.addEventListener('click', () => {
    saveConfig();
  });
}
