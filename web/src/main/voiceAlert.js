// @ts-check
// The voice message of an alert: recorded while the alert key is held, transcribed on
// its release, and posted as a message line of the call that the same press raised.

import {
  ApiError,
  commands,
  currentLanguage,
  elementById,
  invoke,
  isDemoMode,
  serverApi,
  translate,
} from '../shared/messageLines.js';
import { alertCallWaiters, alertSentCache } from './alertEvents.js';
import { errorText } from './errors.js';
import { modelDownloaded } from './voiceBox.js';
import { checkVoiceText } from './voiceFilter.js';
import { minAudioMs } from './voiceTest.js';

/** Re-press guard of an open capture, and the longest wait for a press's outcome. */
export const captureGuardMs = 20000;
/** A rate-limited post is retried only when the server asks for at most this many seconds. */
export const maxRetryAfterSeconds = 5;
/** Added to the server's wait before the retry. */
export const retryMarginMs = 250;

/** @typedef {{call: Promise<any>, recording: Promise<boolean>}} PendingCapture */

let captureActive = false;
let captureStartedAt = 0;
/** @type {PendingCapture | null} */
let pending = null;
/** @type {HTMLElement | null} */
let statusLine = null;

/** For tests: the state of a freshly loaded page. */
export function resetVoiceAlert() {
  captureActive = false;
  captureStartedAt = 0;
  pending = null;
  statusLine = null;
}

/**
 * The voice line under the alert key; an empty text hides it.
 * @param {string} text
 * @param {'info' | 'ok' | 'error'} [kind]
 */
export function setVoiceAlertStatus(text, kind = 'info') {
  statusLine ??= elementById('voiceAlertStatus');
  statusLine.textContent = text;
  statusLine.className = `voice-alert-status ${kind}${text ? '' : ' hidden'}`;
}

/**
 * The call that a press raised, from its "alert-sent": null when the alert failed,
 * came without a call record, or no outcome came within the guard time.
 * @param {number} pressId
 * @returns {Promise<any>}
 */
export function waitForAlertCall(pressId) {
  /** @param {any} payload */
  const callOf = (payload) => {
    const call = payload?.ok === true ? payload.call : null;
    return call && typeof call === 'object' && call.id !== undefined && call.id !== null ? call : null;
  };
  const known = alertSentCache.get(pressId);
  if (known) return Promise.resolve(callOf(known));
  return new Promise((resolve) => {
    /** @param {any} payload */
    const waiter = (payload) => {
      clearTimeout(timer);
      resolve(callOf(payload));
    };
    const timer = setTimeout(() => {
      // A later wait for the same press may have replaced this one.
      if (alertCallWaiters.get(pressId) === waiter) alertCallWaiters.delete(pressId);
      resolve(null);
    }, captureGuardMs);
    alertCallWaiters.set(pressId, waiter);
  });
}

/** @param {number} ms */
function pause(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/**
 * Posts the text as a message line of the call, once more after a short rate limit.
 * @param {any} callId
 * @param {string} text
 */
export async function postVoiceMessage(callId, text) {
  const lang = currentLanguage();
  try {
    return await serverApi.addMessage(callId, text, lang);
  } catch (err) {
    const wait = err instanceof ApiError && err.status === 429 ? err.retryAfter : undefined;
    if (typeof wait !== 'number' || !(wait > 0) || wait > maxRetryAfterSeconds) throw err;
    await pause(wait * 1000 + retryMarginMs);
    return serverApi.addMessage(callId, text, lang);
  }
}

/** @returns {Promise<boolean>} whether the recording started */
async function startRecording() {
  try {
    await invoke(commands.voice_start_recording);
  } catch (err) {
    console.error('voice: could not start recording', err);
    setVoiceAlertStatus(translate('voiceAlert.micError'), 'error');
    return false;
  }
  setVoiceAlertStatus(translate('voiceAlert.recording'));
  return true;
}

/**
 * "alert-key" pressed: starts the capture of the press's voice message.
 * @param {number} pressId
 */
export function startVoiceCapture(pressId) {
  if (isDemoMode()) return;
  const now = performance.now();
  // A press while a capture is open and young belongs to the alert alone.
  if (captureActive && now - captureStartedAt < captureGuardMs) return;
  captureActive = true;
  captureStartedAt = now;
  const call = waitForAlertCall(pressId);
  const recording = modelDownloaded() ? startRecording() : Promise.resolve(false);
  pending = { call, recording };
}

/** "alert-key" released: transcribes the capture and posts it to the press's call. */
export async function finishVoiceCapture() {
  if (!captureActive) return;
  captureActive = false;
  const capture = pending;
  pending = null;
  if (!capture || !(await capture.recording)) return;
  try {
    setVoiceAlertStatus(translate('voiceAlert.transcribing'));
    const result = await invoke(commands.voice_stop_and_transcribe, { language: currentLanguage() });
    if (result.audio_ms < minAudioMs) {
      setVoiceAlertStatus('');
      return;
    }
    const verdict = checkVoiceText(result.text);
    if (!verdict.ok) {
      console.info(`voice: not sent (${verdict.reason}): ${JSON.stringify(result.text)}`);
      setVoiceAlertStatus(translate('voiceAlert.filtered'));
      return;
    }
    const call = await capture.call;
    if (!call) {
      setVoiceAlertStatus(translate('voiceAlert.noCall'), 'error');
      return;
    }
    await postVoiceMessage(call.id, verdict.text);
    setVoiceAlertStatus(translate('voiceAlert.sent', { text: verdict.text }), 'ok');
  } catch (err) {
    console.error('voice: message not sent', err);
    setVoiceAlertStatus(translate('voiceAlert.error', { reason: errorText(err) }), 'error');
  }
}
