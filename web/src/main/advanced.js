// @ts-check
// The hidden advanced section: the server address and a manual token.

import { loadServerSettings, translate, defaultServerUrl } from '../shared/messageLines.js';
import { byId, byIdOf, setShown } from './elements.js';
import { refreshAll } from './refresh.js';
import { applySession } from './session.js';

/** Fills the inputs from storage. */
export function fillAdvancedSection() {
  const { serverUrl, token } = loadServerSettings();
  const address = byIdOf('serverUrl', HTMLInputElement);
  address.value = serverUrl;
  address.placeholder = defaultServerUrl;
  byIdOf('token', HTMLInputElement).value = token;
}

/**
 * Control+Shift+A (without Alt) shows and opens the section, or hides and closes it.
 * @param {KeyboardEvent} event
 */
export function onAdvancedShortcut(event) {
  if (!event.ctrlKey || !event.shiftKey || event.altKey || event.code !== 'KeyA') return;
  event.preventDefault();
  const details = byIdOf('manualTokenDetails', HTMLDetailsElement);
  const show = details.classList.contains('hidden');
  setShown(details, show);
  details.open = show;
}

/** Shows or hides the token's characters; the button names what it would do next. */
export function toggleToken() {
  const input = byIdOf('token', HTMLInputElement);
  const button = byId('toggleToken');
  const reveal = input.type === 'password';
  input.type = reveal ? 'text' : 'password';
  const key = reveal ? 'settings.hideToken' : 'settings.showToken';
  // Kept on the button, so a language change translates it.
  button.setAttribute('data-i18n', key);
  button.textContent = translate(key);
}

/** Saves both inputs, trimmed; an empty token signs out. */
export async function saveConfig() {
  await applySession({
    serverUrl: byIdOf('serverUrl', HTMLInputElement).value.trim(),
    token: byIdOf('token', HTMLInputElement).value.trim(),
  });
  await refreshAll();
}

export function attachAdvancedHandlers() {
  document.addEventListener('keydown', onAdvancedShortcut);
  byId('toggleToken').addEventListener('click', toggleToken);
  byId('saveConfig').addEventListener('click', () => {
    saveConfig();
  });
}
