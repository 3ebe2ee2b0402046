// @ts-check
// The member's sign-in: kept in local storage, handed to the native side.

import { saveServerSettings, setDemoMode } from '../shared/messageLines.js';
import { pushSession } from './alertKey.js';

/**
 * Stores the sign-in and hands it to the native side; a token ends the demo mode.
 * @param {{serverUrl: string, token: string}} settings
 */
export async function applySession(settings) {
  saveServerSettings(settings);
  if (settings.token !== '') setDemoMode(false);
  await pushSession();
}
