// @ts-check
// The page's side of the alert key's events: acknowledgements and recent outcomes.

import { commands, events, invoke, listenEvent } from '../shared/messageLines.js';
import { refreshCalls } from './calls.js';
import { finishVoiceCapture, startVoiceCapture } from './voice.js';

/**
 * An "alert-sent" payload: the outcome of one press.
 * @typedef {{press_id: number, ok: boolean, status: number | null, call: any, error: string | null, retry_after: number | null}} AlertSentPayload
 */

/**
 * Press id to the last "alert-sent" payload of that press; the recent presses only.
 * @type {Map<number, AlertSentPayload>}
 */
export const alertSentCache = new Map();

/**
 * Press id to the one function waiting for that press's outcome.
 * @type {Map<number, (payload: AlertSentPayload) => void>}
 */
export const alertCallWaiters = new Map();

/** Forgets every outcome and waiter, as a newly loaded page has none (for tests). */
export function resetAlertEvents() {
  alertSentCache.clear();
  alertCallWaiters.clear();
}

const keptPresses = 20;

// The native side only logs what the page received; a failed ack changes nothing here.
/**
 * @param {number} pressId
 * @param {string} step
 */
function acknowledge(pressId, step) {
  invoke(commands.alert_page_ack, { pressId, step }).catch(() => {});
}

/** @param {{payload?: unknown} | null | undefined} event */
function payloadOf(event) {
  const payload = event?.payload;
  return payload !== null && typeof payload === 'object' ? /** @type {Record<string, any>} */ (payload) : null;
}

/**
 * Keeps the outcome; an outcome may arrive before the press's own "alert-key".
 * @param {AlertSentPayload} payload
 */
export function rememberAlertSent(payload) {
  const pressId = payload.press_id;
  alertSentCache.set(pressId, payload);
  for (const id of alertSentCache.keys()) {
    if (id < pressId - keptPresses) alertSentCache.delete(id);
  }
}

/**
 * "alert-key": a press or release of the alert key.
 * @param {{payload?: unknown}} event
 */
export function handleAlertKey(event) {
  const payload = payloadOf(event);
  if (!payload) return;
  acknowledge(payload.press_id, payload.state);
  // The voice message of the press: recorded while the key is held (voice.js).
  if (payload.state === 'pressed') startVoiceCapture(payload.press_id);
  else finishVoiceCapture();
}

/**
 * "alert-sent": the outcome of one press.
 * @param {{payload?: unknown}} event
 */
export function handleAlertSent(event) {
  const payload = payloadOf(event);
  if (!payload) return;
  const pressId = payload.press_id;
  acknowledge(pressId, 'sent');
  rememberAlertSent(/** @type {AlertSentPayload} */ (payload));
  const waiter = alertCallWaiters.get(pressId);
  if (waiter) {
    alertCallWaiters.delete(pressId);
    waiter(/** @type {AlertSentPayload} */ (payload));
  }
  refreshCalls().catch((err) => console.error('calls refresh failed', err));
}

/**
 * Subscribes "alert-key", then "alert-sent". Both requests go out at once, so one
 * refused subscription does not cost the other.
 */
export async function subscribeAlertEvents() {
  const results = await Promise.allSettled([
    listenEvent(events.alertKey, handleAlertKey),
    listenEvent(events.alertSent, handleAlertSent),
  ]);
  for (const result of results) {
    if (result.status === 'rejected') console.error('alert key events failed', result.reason);
  }
}
