// @ts-check
// Sign-in through Discord, brokered by the organisation's server: the browser opens
// the server's start address and the page polls until the server answers.

import { elementById, loadServerSettings, serverApi, translate } from '../shared/messageLines.js';
import { openInBrowser } from './browser.js';
import { refreshAll } from './refresh.js';
import { applySession } from './session.js';

export const signInPollMs = 1500;

/**
 * The sign-in under way: its number, and its repeating poll once the browser opened.
 * A newer sign-in replaces it; answers that arrive for an older one are dropped.
 * @type {{attempt: number, timer: ReturnType<typeof setInterval> | null} | null}
 */
let signIn = null;
let attempts = 0;

/**
 * @typedef {{discordLogin: HTMLButtonElement, switchAccount: HTMLButtonElement, loginStatus: HTMLElement,
 *   serverUrl: HTMLInputElement}} SignInView
 */

/** @type {SignInView | null} */
let view = null;

/** The sign-in's elements, looked up once. */
export function signInView() {
  view ??= {
    discordLogin: /** @type {HTMLButtonElement} */ (elementById('discordLogin')),
    switchAccount: /** @type {HTMLButtonElement} */ (elementById('switchAccount')),
    loginStatus: elementById('loginStatus'),
    serverUrl: /** @type {HTMLInputElement} */ (elementById('serverUrl')),
  };
  return view;
}

/** For tests: the state of a freshly loaded page. */
export function resetSignIn() {
  if (signIn?.timer) clearInterval(signIn.timer);
  signIn = null;
  attempts = 0;
  view = null;
}

export function signInPollRunning() {
  return signIn !== null;
}

/** A version 4 UUID from the web view's random source. */
export function randomState() {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

function signInButtons() {
  const { discordLogin, switchAccount } = signInView();
  return [discordLogin, switchAccount];
}

/** Ends the sign-in under way, if any; both sign-in buttons work again. */
export function stopSignInPoll() {
  if (signIn?.timer) clearInterval(signIn.timer);
  signIn = null;
  for (const button of signInButtons()) button.disabled = false;
}

/** @param {string} key @param {string} className @param {Record<string, unknown>} [values] */
function showLoginStatus(key, className, values) {
  const line = signInView().loginStatus;
  line.textContent = translate(key, values);
  line.className = className;
}

/** @param {string} key */
function showLoginError(key) {
  showLoginStatus(key, 'status error access-denied');
}

/** @param {unknown} reason */
function deniedKey(reason) {
  if (reason === 'missing_role') return 'status.missingRole';
  if (reason === 'not_member') return 'status.notMember';
  return 'discord.expired';
}

/**
 * One poll of the sign-in `attempt`.
 * @param {number} attempt
 * @param {string} state
 * @param {string} serverUrl the address the sign-in started with
 */
async function pollOnce(attempt, state, serverUrl) {
  let answer;
  try {
    answer = await serverApi.pollDiscordLogin(state);
  } catch {
    if (signIn?.attempt !== attempt) return;
    stopSignInPoll();
    showLoginError('discord.expired');
    return;
  }
  if (signIn?.attempt !== attempt) return;
  if (answer?.status === 'done') {
    stopSignInPoll();
    await applySession({ serverUrl, token: String(answer.token ?? '') });
    showLoginStatus('discord.loggedInAs', 'muted', { name: answer.name });
    await refreshAll();
  } else if (answer?.status === 'denied') {
    stopSignInPoll();
    showLoginError(deniedKey(answer.reason));
  }
}

/** The sign-in, from `discordLogin` or `switchAccount`. */
export async function startDiscordLogin() {
  const serverUrl = signInView().serverUrl.value.trim();
  // The address is saved and handed over before the browser opens.
  await applySession({ serverUrl, token: loadServerSettings().token });
  const state = randomState();
  stopSignInPoll();
  const attempt = ++attempts;
  signIn = { attempt, timer: null };
  showLoginStatus('discord.waiting', 'muted');
  for (const button of signInButtons()) button.disabled = true;

  try {
    await openInBrowser(serverApi.discordLoginUrl(state));
  } catch (err) {
    if (signIn?.attempt !== attempt) return;
    console.error('could not open the browser', err);
    showLoginError('discord.couldNotOpen');
    stopSignInPoll();
    return;
  }
  if (signIn?.attempt !== attempt) return;
  signIn.timer = setInterval(() => {
    pollOnce(attempt, state, serverUrl).catch((err) => console.error('sign-in failed', err));
  }, signInPollMs);
}
