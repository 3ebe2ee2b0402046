// @ts-check
// What the main page does when its script runs.

import { applyTranslations } from '../shared/messageLines.js';
import { subscribeAlertEvents } from './alertEvents.js';
import { hotkeyView, pushSession, registerAlertKey } from './alertKey.js';

function attachHandlers() {
  hotkeyView().retry.addEventListener('click', () => {
    registerAlertKey();
  });
}

/**
 * Attaches the page's handlers and starts the load steps in order; none waits for
 * the one before. Resolves once every started step has finished (for tests). Throws
 * at once when the markup lacks an element of the page.
 */
export function loadMainPage() {
  attachHandlers();
  applyTranslations(document);
  const started = [];
  started.push(pushSession());
  started.push(subscribeAlertEvents());
  started.push(registerAlertKey());
  return Promise.all(started).then(() => {});
}
