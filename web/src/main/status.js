// @ts-check
// The status line: who is signed in, or why not.

import { ApiError, commands, elementById, invoke, isDemoMode, loadServerSettings, serverApi, translate } from '../shared/messageLines.js';
import { showDemoStatus } from './demo.js';
import { errorText } from './errors.js';
import { setShown } from './elements.js';
import { signInPollRunning } from './signIn.js';

/**
 * The signed-in member as the last status check found it, or null (signed out, demo,
 * or the check failed).
 * @type {{id: any, name: string, org: string | null, role: string} | null}
 */
export let currentMember = null;

/**
 * @typedef {{status: HTMLElement, loginStatus: HTMLElement, demoBanner: HTMLElement, adminTab: HTMLElement,
 *   discordLogin: HTMLElement, switchAccount: HTMLElement, tryDemo: HTMLElement, orgSelect: HTMLSelectElement}} StatusView
 */

/** @type {StatusView | null} */
let view = null;

/** The status line's elements, looked up once. */
export function statusView() {
  view ??= {
    status: elementById('status'),
    loginStatus: elementById('loginStatus'),
    demoBanner: elementById('demoBanner'),
    adminTab: elementById('adminTabBtn'),
    discordLogin: elementById('discordLogin'),
    switchAccount: elementById('switchAccount'),
    tryDemo: elementById('tryDemo'),
    orgSelect: /** @type {HTMLSelectElement} */ (elementById('orgSelect')),
  };
  return view;
}

/** For tests: the state of a freshly loaded page. */
export function resetStatus() {
  currentMember = null;
  view = null;
}

/** @param {string} key @param {string} className @param {Record<string, unknown>} [values] */
function showStatus(key, className, values) {
  const { status } = statusView();
  status.textContent = translate(key, values);
  status.className = className;
}

/**
 * Signed in: "Switch account" instead of "Sign in". Signed out: the reverse, and the
 * demo offer only while no token is stored and the demo mode is off.
 * @param {boolean} signedIn
 */
export function showSignInButtons(signedIn) {
  const elements = statusView();
  setShown(elements.discordLogin, !signedIn);
  setShown(elements.switchAccount, signedIn);
  let offerDemo = false;
  if (!signedIn) {
    try {
      offerDemo = loadServerSettings().token === '' && !isDemoMode();
    } catch {
      offerDemo = false;
    }
  }
  setShown(elements.tryDemo, offerDemo);
}

/**
 * The access text of a refused status check, or null.
 * @param {unknown} err
 * @param {boolean} tokenStored
 */
function accessKey(err, tokenStored) {
  if (!(err instanceof ApiError)) return null;
  if (err.code === 'missing_role') return 'status.missingRole';
  if (err.code === 'not_member') return 'status.notMember';
  if (err.status === 401 && tokenStored) return 'status.sessionEnded';
  return null;
}

/** Recomputes the status line, `currentMember`, the sign-in buttons, the group and the admin tab. */
export async function refreshStatus() {
  if (isDemoMode()) {
    currentMember = null;
    showDemoStatus();
    return;
  }
  const elements = statusView();
  setShown(elements.demoBanner, false);
  const { adminTab } = elements;
  const { token } = loadServerSettings();
  if (token === '') {
    currentMember = null;
    showStatus('status.notConnected', 'status');
    setShown(adminTab, false);
    showSignInButtons(false);
    return;
  }
  try {
    const member = await serverApi.me();
    currentMember = member;
    showStatus('status.connectedAs', 'status ok', { name: member.name });
    elements.orgSelect.value = member.org ?? '';
    setShown(adminTab, member.role === 'admin');
    showSignInButtons(true);
    if (!signInPollRunning()) {
      elements.loginStatus.textContent = '';
      elements.loginStatus.className = 'muted hidden';
    }
  } catch (err) {
    currentMember = null;
    if (err instanceof ApiError && err.status === 401) {
      // The server ended the session: the native side must stop sending under it.
      invoke(commands.alert_clear_session).catch(() => {});
    }
    const key = accessKey(err, token !== '');
    if (key) {
      showStatus(key, 'status error access-denied');
    } else {
      console.error('status check failed', err);
      showStatus('status.notConnectedError', 'status error', { error: errorText(err) });
    }
    setShown(adminTab, false);
    showSignInButtons(false);
  }
}
