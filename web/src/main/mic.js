// @ts-check
// The microphone box: why the program may not use the microphone, and the way out.

import { commands, elementById, invoke, translate } from '../shared/messageLines.js';
import { setShown } from './elements.js';

/** The statuses the native side answers; anything else is read as "ok". */
export const micStatuses = Object.freeze(['ok', 'pending', 'denied_app', 'denied_desktop', 'disabled_global', 'no_device']);

/**
 * @typedef {{box: HTMLElement, text: HTMLElement, request: HTMLElement, openSettings: HTMLElement}} MicView
 * @type {MicView | null}
 */
let view = null;

/** The status last shown, or null before the first. @type {string | null} */
let shownStatus = null;

/** The window focus handler, once attached. @type {(() => void) | null} */
let onFocus = null;

/** The box's elements, looked up once. */
export function micView() {
  view ??= {
    box: elementById('micProblem'),
    text: elementById('micProblemText'),
    request: elementById('micRequest'),
    openSettings: elementById('micOpenSettings'),
  };
  return view;
}

/** For tests: the state of a freshly loaded page. */
export function resetMic() {
  if (onFocus) window.removeEventListener('focus', onFocus);
  onFocus = null;
  view = null;
  shownStatus = null;
}

/** @param {any} answer a `MicStatus` record */
function statusOf(answer) {
  const status = answer?.status;
  return typeof status === 'string' && micStatuses.includes(status) ? status : 'ok';
}

/** Redraws the box from its remembered status in the page language. */
export function renderMicBox() {
  if (shownStatus === null) return;
  const status = shownStatus;
  const { box, text, request, openSettings } = micView();
  setShown(box, status !== 'ok');
  if (status === 'ok') return;
  text.textContent = translate(`mic.${status}`);
  setShown(request, status === 'pending');
  setShown(openSettings, status !== 'no_device');
}

/** @param {string} status */
export function showMicStatus(status) {
  shownStatus = status;
  renderMicBox();
}

/**
 * @param {() => Promise<any>} ask `mic_status` or `mic_request`
 * @returns {Promise<string>} the status shown; a failure counts as "ok"
 */
async function askMicrophone(ask) {
  let status = 'ok';
  try {
    status = statusOf(await ask());
  } catch {
    status = 'ok';
  }
  showMicStatus(status);
  return status;
}

/** Asks the microphone's status and shows it. */
export function refreshMicStatus() {
  return askMicrophone(() => invoke(commands.mic_status));
}

/** Opens the microphone once, so that the system may ask the member, and shows the status then. */
export function requestMicAccess() {
  return askMicrophone(() => invoke(commands.mic_request));
}

export function openMicSettings() {
  invoke(commands.open_mic_settings).catch(() => {});
}

/** Attaches the handlers of `micRequest` and `micOpenSettings`, and the check on focus. */
export function attachMicHandlers() {
  const { request, openSettings } = micView();
  request.addEventListener('click', () => {
    requestMicAccess();
  });
  openSettings.addEventListener('click', openMicSettings);
  if (onFocus) window.removeEventListener('focus', onFocus);
  onFocus = () => {
    refreshMicStatus();
  };
  window.addEventListener('focus', onFocus);
}
