// The page's side of the alert key's events: acknowledgements and recent outcomes.

import { invoke, listenEvent } from '../shared/messageLines.js';

/** Press id to the last "alert-sent" payload of that press; the recent presses only. */
export const alertSentCache = new Map();

/** Press id to the one function waiting for that press's outcome. */
export const alertCallWaiters = new Map();

const keptPresses = 20;

// The native side only logs what the page received; a failed ack changes nothing here.
function acknowledge(pressId, step) {
  invoke('alert_page_ack', { pressId, step }).catch(() => {});
}

function payloadOf(event) {
  const payload = event?.payload;
  return payload !== null && typeof payload === 'object' ? payload : null;
}

/** Keeps the outcome; an outcome may arrive before the press's own "alert-key". */
export function rememberAlertSent(payload) {
  const pressId = payload.press_id;
  alertSentCache.set(pressId, payload);
  for (const id of alertSentCache.keys()) {
    if (id < pressId - keptPresses) alertSentCache.delete(id);
  }
}

/** "alert-key": a press or release of the alert key. */
export function handleAlertKey(event) {
  const payload = payloadOf(event);
  if (!payload) return;
  acknowledge(payload.press_id, payload.state);
}

/** "alert-sent": the outcome of one press. */
export function handleAlertSent(event) {
  const payload = payloadOf(event);
  if (!payload) return;
  const pressId = payload.press_id;
  acknowledge(pressId, 'sent');
  rememberAlertSent(payload);
  const waiter = alertCallWaiters.get(pressId);
  if (waiter) {
    alertCallWaiters.delete(pressId);
    waiter(payload);
  }
}

/**
 * Subscribes "alert-key", then "alert-sent". Both requests go out at once, so one
 * refused subscription does not cost the other.
 */
export async function subscribeAlertEvents() {
  const results = await Promise.allSettled([
    listenEvent('alert-key', handleAlertKey),
    listenEvent('alert-sent', handleAlertSent),
  ]);
  for (const result of results) {
    if (result.status === 'rejected') console.error('alert key events failed', result.reason);
  }
}
