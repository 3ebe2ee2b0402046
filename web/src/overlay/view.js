// @ts-check
// Drawing the toast column from the overlay's state. Server texts (names, lines) are
// always set as plain text.
import { renderCallMessage, translate } from '../shared/messageLines.js';

/**
 * Calls come from the server; the page reads them defensively (a member may be missing).
 * @typedef {import('../shared/api.js').Call} Call
 * @typedef {{press_id?: number, ok?: boolean, reason?: string | null, retry_after?: number | null,
 *   status?: number | null}} AlertFeedbackPayload
 * @typedef {{payload: AlertFeedbackPayload, demoKey?: string}} FeedbackToast
 * @typedef {{callId: any, line: number}} VoiceToast
 * @typedef {{
 *   knownCalls: Map<any, Call>,
 *   alertToasts: Map<any, Call>,
 *   voiceToasts: Map<number, VoiceToast>,
 *   successToasts: Map<number, string>,
 *   feedbackToasts: Map<number, FeedbackToast>,
 * }} ToastState
 * @typedef {{onMyWay: (call: Call) => void, dismiss: (call: Call) => void,
 *   clickSuccess: (key: number) => void}} ToastActions
 */

export const demoCallId = 'demo-call';

/** @param {string} className @param {string} [text] */
function element(className, text, tag = 'div') {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function demoLabel() {
  return element('demo-label', translate('demo.label'), 'span');
}

/**
 * A div of the class holding the key's text with the name in bold in place of the
 * first {name}.
 * @param {string} key @param {unknown} name @param {string} className
 */
export function textWithBoldName(key, name, className) {
  const block = element(className);
  const text = translate(key);
  const at = text.indexOf('{name}');
  const before = at < 0 ? text : text.slice(0, at);
  const rest = at < 0 ? '' : text.slice(at + '{name}'.length);
  const next = rest.indexOf('{name}');
  const after = next < 0 ? rest : rest.slice(0, next);
  if (before) block.append(before);
  const bold = document.createElement('b');
  bold.textContent = name == null ? '' : String(name);
  block.append(bold);
  if (after) block.append(after);
  return block;
}

/**
 * One line of a call as a call-like record, with that line's translations only.
 * @param {Call} call @param {number} line
 * @returns {Partial<Call>}
 */
export function singleLineCall(call, line) {
  const lines = typeof call.message === 'string' ? call.message.split('\n') : [];
  /** @type {Record<string, (string | null)[]>} */
  const translations = {};
  if (call.translations && typeof call.translations === 'object') {
    for (const [language, list] of Object.entries(call.translations)) {
      const entry = Array.isArray(list) ? list[line] : undefined;
      translations[language] = [entry ?? null];
    }
  }
  return { id: call.id, message: lines[line] ?? '', messageLang: call.messageLang, translations };
}

/** @param {AlertFeedbackPayload} payload */
export function feedbackReasonText(payload) {
  switch (payload.reason) {
    case 'network':
      return translate('overlay.failNetwork');
    case 'wait':
      return payload.retry_after != null && payload.retry_after !== 0
        ? translate('overlay.failWait', { secs: payload.retry_after })
        : translate('overlay.failWaitNoSecs');
    case 'session':
      return translate('overlay.failSession');
    case 'denied':
      return translate('overlay.failDenied');
    default:
      return translate('overlay.failOther');
  }
}

/** @param {FeedbackToast} toast */
function feedbackCard(toast) {
  const ok = toast.payload.ok === true;
  const card = element(ok ? 'toast feedback ok' : 'toast feedback error');
  if (toast.demoKey) {
    card.classList.add('demo');
    card.append(demoLabel());
  }
  const title = toast.demoKey ?? (ok ? 'overlay.alertSent' : 'overlay.alertFailed');
  card.append(element('toast-feedback-title', translate(title)));
  if (!ok) card.append(element('toast-feedback-reason', feedbackReasonText(toast.payload)));
  return card;
}

/** @param {Call} call @param {string} language @param {ToastActions} actions */
function alertCard(call, language, actions) {
  const demo = call.id === demoCallId;
  const card = element(demo ? 'toast alert demo' : 'toast alert');
  card.dataset.callId = String(call.id);
  if (demo) card.append(demoLabel());
  card.append(textWithBoldName('overlay.needsHelp', call.requester?.name, 'toast-requester'));
  const message = renderCallMessage(call, language, 'toast-message');
  if (message) card.append(message);
  const row = element('toast-actions');
  const go = element('go', translate('overlay.onMyWay'), 'button');
  const dismiss = element('dismiss', translate('overlay.dismiss'), 'button');
  go.setAttribute('type', 'button');
  dismiss.setAttribute('type', 'button');
  go.addEventListener('click', () => actions.onMyWay(call));
  dismiss.addEventListener('click', () => actions.dismiss(call));
  row.append(go, dismiss);
  card.append(row);
  return card;
}

/** @param {Call} call @param {number} line @param {string} language */
function voiceCard(call, line, language) {
  const card = element('toast voice');
  card.append(textWithBoldName('overlay.voiceFrom', call.requester?.name, 'toast-voice-from'));
  const message = renderCallMessage(singleLineCall(call, line), language, 'toast-message');
  if (message) card.append(message);
  return card;
}

/** @param {number} key @param {string} name @param {ToastActions} actions */
function successCard(key, name, actions) {
  const card = element('toast success');
  card.append(element('toast-success-text', translate('overlay.comingToHelp', { name })));
  card.addEventListener('click', () => actions.clickSuccess(key));
  return card;
}

/**
 * Empties the column and adds the cards: feedback, alerts, voice lines, successes,
 * each kind in the order it came.
 * @param {HTMLElement} column @param {ToastState} state @param {string} language @param {ToastActions} actions
 * @returns {HTMLElement[]} the cards, in order
 */
export function drawToasts(column, state, language, actions) {
  const cards = [];
  for (const toast of state.feedbackToasts.values()) cards.push(feedbackCard(toast));
  for (const call of state.alertToasts.values()) cards.push(alertCard(call, language, actions));
  for (const { callId, line } of state.voiceToasts.values()) {
    const call = state.knownCalls.get(callId);
    if (call) cards.push(voiceCard(call, line, language));
  }
  for (const [key, name] of state.successToasts) cards.push(successCard(key, name, actions));
  column.replaceChildren(...cards);
  return cards;
}

/**
 * The rectangles of the cards in the window, in whole CSS pixels, cut to what the
 * column shows. Layout boxes, not painted ones: a card still growing in is measured
 * at its full size.
 * @param {HTMLElement} column @param {HTMLElement[]} cards
 * @returns {{x: number, y: number, width: number, height: number}[]}
 */
export function cardRectangles(column, cards) {
  // The column is positioned (see the style sheet), so it is each card's offset parent.
  const view = column.getBoundingClientRect();
  const originX = view.left + column.clientLeft - column.scrollLeft;
  const originY = view.top + column.clientTop - column.scrollTop;
  const top = Math.max(0, view.top + column.clientTop);
  const bottom = view.top + column.clientTop + column.clientHeight;
  const rects = [];
  for (const card of cards) {
    const x = originX + card.offsetLeft;
    const y = originY + card.offsetTop;
    const left = Math.floor(x);
    const right = Math.ceil(x + card.offsetWidth);
    const from = Math.floor(Math.max(y, top));
    const to = Math.ceil(Math.min(y + card.offsetHeight, bottom));
    if (right > left && to > from) rects.push({ x: left, y: from, width: right - left, height: to - from });
  }
  return rects;
}
