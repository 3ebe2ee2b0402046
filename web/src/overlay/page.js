// @ts-check
// The overlay page: the live feed under the stored sign-in, the toasts it gives, the
// outcome of the member's key presses, the demo, and the window's click-through.
import {
  commands,
  currentLanguage,
  demoCall,
  elementById,
  events,
  invoke,
  isDemoMode,
  listenEvent,
  liveFeedUrl,
  loadServerSettings,
  serverApi,
  storageKeys,
} from '../shared/messageLines.js';
import { createSoundPlayer } from './sounds.js';
import { cardRectangles, demoCallId, drawToasts } from './view.js';

/** @typedef {import('./view.js').Call} Call */
/** @typedef {import('./view.js').AlertFeedbackPayload} AlertFeedbackPayload */

export const lifetimes = Object.freeze({
  alert: 60_000,
  voice: 15_000,
  success: 15_000,
  feedbackOk: 4_000,
  feedbackFailed: 9_000,
  demoAfterSend: 700,
  retry: 3_000,
  signInCheck: 1_000,
});

/** @param {unknown} message */
function lineCount(message) {
  return typeof message === 'string' && message !== '' ? message.split('\n').length : 0;
}

/** @param {unknown} value @returns {value is Record<string, any>} */
function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/**
 * @typedef {{
 *   column?: HTMLElement,
 *   WebSocket?: typeof WebSocket,
 *   AudioContext?: typeof AudioContext,
 *   api?: Pick<typeof serverApi, 'me' | 'listCalls' | 'respond'>,
 *   window?: Window,
 * }} OverlayOptions
 */

/**
 * A fresh overlay with empty state; `start` wires it to the page, the feed and the
 * native events. Tests make one per case.
 * @param {OverlayOptions} [options]
 */
export function createOverlay(options = {}) {
  const column = options.column ?? elementById('toasts');
  const Socket = options.WebSocket ?? globalThis.WebSocket;
  const api = options.api ?? serverApi;
  const win = options.window ?? window;
  const sounds = createSoundPlayer({ AudioContext: options.AudioContext });

  const state = {
    /** @type {Map<any, Call>} */ knownCalls: new Map(),
    /** @type {any} */ memberId: undefined,
    /** @type {Map<any, Call>} */ alertToasts: new Map(),
    /** @type {Map<any, ReturnType<typeof setTimeout>>} */ alertTimers: new Map(),
    /** @type {Set<any>} */ answeredCalls: new Set(),
    /** @type {Set<any>} */ dismissedCalls: new Set(),
    /** @type {Map<any, number>} */ lineCounts: new Map(),
    /** @type {Map<number, import('./view.js').VoiceToast>} */ voiceToasts: new Map(),
    /** @type {Map<number, string>} */ successToasts: new Map(),
    /** @type {Map<number, ReturnType<typeof setTimeout>>} */ successTimers: new Map(),
    /** @type {Map<number, import('./view.js').FeedbackToast>} */ feedbackToasts: new Map(),
    nextToastKey: 1,
    /** @type {WebSocket | null} */ socket: null,
    /** @type {{token: string, serverUrl: string} | null} */ attempt: null,
    /** @type {ReturnType<typeof setTimeout> | null} */ attemptTimer: null,
    /** @type {ReturnType<typeof setInterval> | null} */ watchTimer: null,
  };

  // --- drawing ---

  function renderToasts() {
    const cards = drawToasts(column, state, currentLanguage(), actions);
    reportWindow(cards);
  }

  /** Tells the native side whether the window takes the mouse, and where its cards are. */
  function reportWindow(cards = [...column.children].map((card) => /** @type {HTMLElement} */ (card))) {
    const interactive = state.alertToasts.size > 0;
    invoke(commands.set_overlay_interactive, { interactive, cards: cardRectangles(column, cards) }).catch(() => {});
  }

  /** @type {import('./view.js').ToastActions} */
  const actions = {
    onMyWay(call) {
      if (call.id === demoCallId) {
        removeAlertToast(call.id);
        addFeedbackToast({ press_id: -1, ok: true, reason: null, retry_after: null, status: null }, 'demo.responded');
        return;
      }
      state.answeredCalls.add(call.id);
      removeAlertToast(call.id);
      api.respond(call.id).catch(() => {});
    },
    dismiss(call) {
      state.dismissedCalls.add(call.id);
      removeAlertToast(call.id);
    },
    clickSuccess(key) {
      clearTimeout(state.successTimers.get(key));
      state.successTimers.delete(key);
      state.successToasts.delete(key);
      renderToasts();
    },
  };

  // --- toasts ---

  /** Shows the call (again) with a fresh lifetime; the caller redraws. @param {Call} call */
  function showAlertToast(call) {
    state.alertToasts.set(call.id, call);
    clearTimeout(state.alertTimers.get(call.id));
    state.alertTimers.set(
      call.id,
      setTimeout(() => removeAlertToast(call.id), lifetimes.alert),
    );
  }

  /** @param {any} callId */
  function removeAlertToast(callId) {
    clearTimeout(state.alertTimers.get(callId));
    state.alertTimers.delete(callId);
    state.alertToasts.delete(callId);
    renderToasts();
  }

  /** The caller redraws. @param {any} callId @param {number} line */
  function addVoiceToast(callId, line) {
    const key = state.nextToastKey++;
    state.voiceToasts.set(key, { callId, line });
    setTimeout(() => {
      if (state.voiceToasts.delete(key)) renderToasts();
    }, lifetimes.voice);
  }

  /** @param {string} name */
  function addSuccessToast(name) {
    const key = state.nextToastKey++;
    state.successToasts.set(key, name);
    sounds.play('successChime');
    renderToasts();
    state.successTimers.set(
      key,
      setTimeout(() => {
        state.successTimers.delete(key);
        state.successToasts.delete(key);
        renderToasts();
      }, lifetimes.success),
    );
  }

  /** @param {AlertFeedbackPayload} payload @param {string} [demoKey] */
  function addFeedbackToast(payload, demoKey) {
    const key = state.nextToastKey++;
    state.feedbackToasts.set(key, demoKey ? { payload, demoKey } : { payload });
    const ok = payload.ok === true;
    sounds.play(ok ? 'sentChime' : 'failedTone');
    renderToasts();
    setTimeout(() => {
      if (state.feedbackToasts.delete(key)) renderToasts();
    }, ok ? lifetimes.feedbackOk : lifetimes.feedbackFailed);
  }

  // --- the live feed ---

  /** @param {Call} call @param {unknown} memberId */
  function hasResponseBy(call, memberId) {
    return Array.isArray(call.responses) && call.responses.some((r) => r?.member?.id === memberId);
  }

  /** @param {unknown} message */
  function handleLiveFeedMessage(message) {
    if (!isObject(message)) throw new TypeError('a feed frame is not an object');
    switch (message.type) {
      case 'zelk:new': {
        const call = message.call;
        if (!isObject(call) || call.id == null) throw new TypeError('zelk:new without a call');
        state.knownCalls.set(call.id, /** @type {Call} */ (call));
        state.lineCounts.set(call.id, lineCount(call.message));
        showAlertToast(/** @type {Call} */ (call));
        sounds.play('alertBeep');
        renderToasts();
        return;
      }
      case 'zelk:message': {
        const call = state.knownCalls.get(message.callId);
        if (!call) return;
        call.message = message.message;
        call.messageLang = message.messageLang;
        const before = state.lineCounts.get(message.callId) ?? 0;
        const after = lineCount(message.message);
        state.lineCounts.set(message.callId, after);
        if (state.alertToasts.has(message.callId)) {
          renderToasts();
        } else if (
          state.answeredCalls.has(message.callId) &&
          !state.dismissedCalls.has(message.callId) &&
          after > before
        ) {
          for (let line = before; line < after; line++) addVoiceToast(message.callId, line);
          sounds.play('voiceChime');
          renderToasts();
        }
        return;
      }
      case 'zelk:translation': {
        const call = state.knownCalls.get(message.callId);
        if (!call) return;
        call.translations = message.translations;
        renderToasts();
        return;
      }
      case 'zelk:closed':
        removeAlertToast(message.callId);
        state.answeredCalls.delete(message.callId);
        state.dismissedCalls.delete(message.callId);
        state.lineCounts.delete(message.callId);
        return;
      case 'zelk:response': {
        const response = message.response;
        const responder = isObject(response) && isObject(response.member) ? response.member : null;
        const mine = state.memberId !== undefined;
        if (mine && responder && responder.id === state.memberId) {
          state.answeredCalls.add(message.callId);
          if (state.alertToasts.has(message.callId)) removeAlertToast(message.callId);
          const call = state.knownCalls.get(message.callId);
          if (call && !hasResponseBy(call, state.memberId)) {
            if (!Array.isArray(call.responses)) call.responses = [];
            call.responses.push(/** @type {any} */ (response));
          }
        }
        if (mine && message.requesterId === state.memberId && responder) {
          addSuccessToast(responder.name == null ? '' : String(responder.name));
        }
        return;
      }
      default:
        // Other frame types are not the overlay's.
        return;
    }
  }

  /** The member and the open calls; nothing is shown for them. @param {string} token */
  async function loadKnownCalls(token) {
    let me;
    let calls;
    try {
      [me, calls] = await Promise.all([api.me(), api.listCalls()]);
    } catch {
      return;
    }
    // A load made for an earlier sign-in must not name the member of this one.
    if (state.attempt?.token !== token || !isObject(me)) return;
    state.memberId = me.id;
    for (const listed of Array.isArray(calls) ? calls : []) {
      if (!isObject(listed) || listed.id == null) continue;
      const known = state.knownCalls.get(listed.id);
      if (known) Object.assign(known, listed);
      else state.knownCalls.set(listed.id, /** @type {Call} */ (listed));
      if (!state.lineCounts.has(listed.id)) state.lineCounts.set(listed.id, lineCount(listed.message));
      if (hasResponseBy(/** @type {Call} */ (listed), me.id)) state.answeredCalls.add(listed.id);
    }
  }

  /** @param {number} delay */
  function scheduleAttempt(delay) {
    if (state.attemptTimer !== null) clearTimeout(state.attemptTimer);
    state.attemptTimer = setTimeout(() => {
      state.attemptTimer = null;
      connectLiveFeed();
    }, delay);
  }

  function credentialsChanged() {
    const now = loadServerSettings();
    return state.attempt === null || now.token !== state.attempt.token || now.serverUrl !== state.attempt.serverUrl;
  }

  function connectLiveFeed() {
    if (state.attemptTimer !== null) clearTimeout(state.attemptTimer);
    state.attemptTimer = null;
    let settings;
    try {
      settings = loadServerSettings();
    } catch (error) {
      console.error('overlay sign-in unreadable', error);
      scheduleAttempt(lifetimes.retry);
      return;
    }
    state.attempt = { token: settings.token, serverUrl: settings.serverUrl };
    if (settings.token === '') {
      scheduleAttempt(lifetimes.retry);
      return;
    }
    loadKnownCalls(settings.token);
    let socket;
    try {
      socket = new Socket(liveFeedUrl(settings));
    } catch {
      // Not an address a socket can use: wait for the stored sign-in to change. The
      // error is not logged: its text may hold the address, token included.
      console.error('overlay live feed address unusable');
      return;
    }
    state.socket = socket;
    socket.onmessage = (event) => {
      try {
        handleLiveFeedMessage(JSON.parse(event.data));
      } catch (error) {
        console.error('overlay onmessage failed', error);
      }
    };
    socket.onclose = () => {
      if (state.socket !== socket) return;
      state.socket = null;
      scheduleAttempt(credentialsChanged() ? 0 : lifetimes.retry);
    };
    socket.onerror = () => socket.close();
  }

  function checkSignIn() {
    let changed;
    try {
      changed = credentialsChanged();
    } catch {
      return;
    }
    if (!changed) return;
    const old = state.socket;
    state.socket = null;
    old?.close();
    connectLiveFeed();
  }

  // --- native events and the demo ---

  /** @param {boolean} sent */
  function showDemoInOverlay(sent) {
    if (sent) {
      addFeedbackToast({ press_id: -1, ok: true, reason: null, retry_after: null, status: null }, 'demo.alertSent');
    }
    setTimeout(() => {
      const call = demoCall();
      state.knownCalls.set(call.id, call);
      showAlertToast(call);
      sounds.play('alertBeep');
      renderToasts();
    }, sent ? lifetimes.demoAfterSend : 0);
  }

  /** @param {{payload?: unknown}} event */
  function handleAlertFeedback(event) {
    const payload = event?.payload;
    if (!isObject(payload)) return;
    if (payload.ok === false && payload.reason === 'session' && isDemoMode()) {
      showDemoInOverlay(true);
      return;
    }
    addFeedbackToast(/** @type {AlertFeedbackPayload} */ (payload));
  }

  /** @param {{payload?: unknown}} event */
  function handleDemoAlert(event) {
    const payload = event?.payload;
    showDemoInOverlay(isObject(payload) && payload.sent === true);
  }

  /** @param {StorageEvent} event */
  function onStorage(event) {
    if (event.key === null || event.key === storageKeys.token || event.key === storageKeys.serverUrl) checkSignIn();
  }

  function start() {
    win.addEventListener('storage', onStorage);
    state.watchTimer = setInterval(checkSignIn, lifetimes.signInCheck);
    // Subscribed in this order; the feed does not wait for the answers.
    listenEvent(events.demoAlert, handleDemoAlert).catch((error) =>
      console.error('demo listener failed', error),
    );
    listenEvent(events.alertFeedback, handleAlertFeedback).catch((error) =>
      console.error('alert feedback listener failed', error),
    );
    // The visible cards move when the column scrolls.
    column.addEventListener('scroll', () => reportWindow());
    reportWindow([]);
    connectLiveFeed();
  }

  /** Ends what start began (for tests; the page itself lives as long as its window). */
  function stop() {
    win.removeEventListener('storage', onStorage);
    if (state.watchTimer !== null) clearInterval(state.watchTimer);
    if (state.attemptTimer !== null) clearTimeout(state.attemptTimer);
    state.watchTimer = state.attemptTimer = null;
    const old = state.socket;
    state.socket = null;
    old?.close();
  }

  return {
    state,
    start,
    stop,
    renderToasts,
    handleLiveFeedMessage,
    handleAlertFeedback,
    handleDemoAlert,
    connectLiveFeed,
    loadKnownCalls,
    showDemoInOverlay,
    checkSignIn,
  };
}
