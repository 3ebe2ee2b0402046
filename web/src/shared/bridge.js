// @ts-check
// Thin wrappers over the page bridge that the native shell injects at document start.

/**
 * The bridge the shell injects as `__shell`.
 * @typedef {{
 *   invoke: (command: string, args: object, options?: any) => Promise<any>,
 *   registerCallback: (fn: (event: any) => void) => number,
 *   unregisterCallback: (id: number) => void,
 * }} PageBridge
 */

/** @returns {PageBridge} */
function pageBridge() {
  const bridge = /** @type {{__shell?: PageBridge}} */ (/** @type {unknown} */ (globalThis)).__shell;
  if (!bridge || typeof bridge.invoke !== 'function') {
    throw new Error('page bridge is not available');
  }
  return bridge;
}

/**
 * Runs a native command. Resolves with its JSON result, rejects with its error text.
 * @param {string} command
 * @param {object} [args]
 * @param {any} [options] passed through unchanged
 * @returns {Promise<any>}
 */
export function invoke(command, args = {}, options) {
  try {
    return Promise.resolve(pageBridge().invoke(command, args, options));
  } catch (err) {
    return Promise.reject(err);
  }
}

/**
 * Subscribes the handler to the named event from any window. The handler gets the
 * event object; its `payload` member is the event's JSON payload.
 * @param {string} event
 * @param {(event: {event: string, id: number, payload: any}) => void} handler
 * @returns {Promise<() => Promise<void>>} resolves with the unsubscribe function
 */
export async function listenEvent(event, handler) {
  const bridge = pageBridge();
  const callbackId = bridge.registerCallback(handler);
  let eventId;
  try {
    eventId = await invoke('event.listen', {
      event,
      target: { kind: 'any' },
      handler: callbackId,
    });
  } catch (err) {
    // Nothing listens on the native side, so the page callback would never be called.
    bridge.unregisterCallback(callbackId);
    throw err;
  }
  return async function unlisten() {
    bridge.unregisterCallback(callbackId);
    await invoke('event.unlisten', { event, eventId });
  };
}

/**
 * Sends an event with a JSON payload to the window with this label.
 * @param {string} label
 * @param {string} event
 * @param {any} payload
 * @returns {Promise<void>}
 */
export async function emitEventTo(label, event, payload) {
  await invoke('event.emit_to', { target: { kind: 'window', label }, event, payload });
}
