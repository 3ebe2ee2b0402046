// @ts-check
// The calls list with its cards and their actions, and the red button.

import { currentLanguage, demoCall, element, elementById, isDemoMode, loadServerSettings, renderCallMessage, serverApi, showDemoAlert, translate } from '../shared/messageLines.js';
import { currentMember } from './status.js';

/**
 * @typedef {{id: any, name: string}} MemberRef
 * @typedef {{id: any, requester: MemberRef, responses: {member: MemberRef}[], message?: string,
 *   messageLang?: string, translations?: Record<string, (string | null)[]>}} Call
 */

/** Call ids whose close panel is open; kept across refreshes. */
export const openClosePanels = new Set();

/**
 * Call id to the ticks of its open close panel: responder id to showed up or not.
 * @type {Map<any, Record<string, boolean>>}
 */
export const closeValidations = new Map();

/** @type {{list: HTMLElement, send: HTMLButtonElement} | null} */
let view = null;

/** The calls list and the red button, looked up once. */
export function callsView() {
  view ??= { list: elementById('callsList'), send: /** @type {HTMLButtonElement} */ (elementById('sendAlert')) };
  return view;
}

/** For tests: the state of a freshly loaded page. */
export function resetCalls() {
  openClosePanels.clear();
  closeValidations.clear();
  view = null;
}

export const callsRefreshMs = 5000;

/** @param {string} key @param {string} [className] */
function button(key, className) {
  const b = /** @type {HTMLButtonElement} */ (element('button', className ?? '', translate(key)));
  b.type = 'button';
  return b;
}

/** @param {any} call */
function respondersOf(call) {
  return Array.isArray(call?.responses) ? call.responses.map((/** @type {any} */ r) => r?.member ?? {}) : [];
}

/** @param {any} a @param {any} b */
function sameMember(a, b) {
  return a !== null && a !== undefined && a === b;
}

/**
 * "{name} needs help" with the name in bold, set as text.
 * @param {any} call
 */
function cardHead(call) {
  const head = element('div', 'call-head');
  const [before, ...rest] = translate('calls.needsHelp').split('{name}');
  head.append(before);
  head.append(element('b', '', String(call?.requester?.name ?? '')));
  if (rest.length) head.append(rest.join('{name}'));
  return head;
}

/**
 * The close panel of the member's own call.
 * @param {any} call
 */
export function renderClosePanel(call) {
  const panel = element('div', 'validate-panel');
  let validations = closeValidations.get(call.id);
  if (!validations) {
    // Member ids come from the server: no prototype, so no id can reach one.
    validations = /** @type {Record<string, boolean>} */ (Object.create(null));
    closeValidations.set(call.id, validations);
  }
  const ticks = validations;
  const responders = respondersOf(call);
  if (responders.length === 0) {
    panel.append(element('p', 'muted', translate('calls.noResponses')));
  }
  for (const responder of responders) {
    const row = element('label', 'validate-row');
    const box = /** @type {HTMLInputElement} */ (document.createElement('input'));
    box.type = 'checkbox';
    const id = String(responder.id);
    box.checked = ticks[id] !== false;
    ticks[id] = box.checked;
    box.addEventListener('change', () => {
      ticks[id] = box.checked;
    });
    row.append(box, ' ', translate('calls.showedUp', { name: String(responder.name ?? '') }));
    panel.append(row);
  }
  const actions = element('div', 'validate-actions');
  const confirm = button('calls.confirmClose');
  confirm.addEventListener('click', async () => {
    closeValidations.delete(call.id);
    try {
      await serverApi.close(call.id, ticks);
    } catch {
      return;
    }
    openClosePanels.delete(call.id);
    await refreshCalls();
  });
  const cancel = button('calls.cancel', 'secondary');
  cancel.addEventListener('click', () => {
    openClosePanels.delete(call.id);
    closeValidations.delete(call.id);
    refreshCalls();
  });
  actions.append(confirm, cancel);
  panel.append(actions);
  return panel;
}

/** @param {any} call @param {HTMLElement} actions */
function fillActions(call, actions) {
  const me = currentMember;
  const own = me !== null && sameMember(call?.requester?.id, me.id);
  const responding = me !== null && respondersOf(call).some((/** @type {any} */ r) => sameMember(r.id, me.id));
  if (!own && responding) {
    actions.append(element('span', 'on-way-tag', translate('calls.youreOnYourWay')));
  } else if (!own && isDemoMode()) {
    const onMyWay = button('calls.onMyWay');
    onMyWay.addEventListener('click', () => {
      onMyWay.disabled = true;
      onMyWay.textContent = translate('demo.responded');
    });
    actions.append(onMyWay);
  } else if (own && openClosePanels.has(call.id)) {
    actions.append(renderClosePanel(call));
  } else if (own) {
    const closeConfirm = button('calls.closeConfirm');
    closeConfirm.addEventListener('click', () => {
      openClosePanels.add(call.id);
      closeConfirm.replaceWith(renderClosePanel(call));
    });
    actions.append(closeConfirm);
  } else {
    const onMyWay = button('calls.onMyWay');
    onMyWay.addEventListener('click', async () => {
      onMyWay.disabled = true;
      try {
        await serverApi.respond(call.id);
      } catch {
        // The refresh brings the button back.
      }
      await refreshCalls();
    });
    actions.append(onMyWay);
  }
}

/**
 * One call's card.
 * @param {any} call
 */
export function renderCallCard(call) {
  const card = element('div', call?.id === 'demo-call' ? 'call-card demo' : 'call-card');
  if (call?.id === 'demo-call') card.append(element('span', 'demo-tag', translate('demo.label')));
  card.append(cardHead(call));
  if (typeof call?.message === 'string') {
    const message = renderCallMessage(call, currentLanguage(), 'call-message');
    if (message) card.append(message);
  }
  const names = respondersOf(call).map((/** @type {any} */ r) => String(r.name ?? ''));
  card.append(
    element(
      'div',
      'muted call-responders',
      translate('calls.responding', { names: names.length ? names.join(', ') : translate('calls.noOneYet') }),
    ),
  );
  const actions = element('div', 'call-actions');
  fillActions(call, actions);
  card.append(actions);
  return card;
}

/** The calls to show: the demo call in demo mode, none while signed out. */
async function callsToShow() {
  if (isDemoMode()) return [demoCall()];
  // Nothing is asked of the server without a sign-in.
  if (loadServerSettings().token === '') return [];
  try {
    const calls = await serverApi.listCalls();
    return Array.isArray(calls) ? calls : [];
  } catch {
    return [];
  }
}

/** Rebuilds the list in one step once the answer is in, so the last answer wins. */
export async function refreshCalls() {
  const calls = await callsToShow();
  const { list } = callsView();
  if (calls.length === 0) {
    list.replaceChildren(element('p', 'muted', translate('calls.none')));
    return;
  }
  list.replaceChildren(...calls.map(renderCallCard));
}

/**
 * The red button: a call raised from the page, without voice.
 * @returns {Promise<any>} the new call, or null
 */
export async function requestHelp() {
  if (isDemoMode()) {
    showDemoAlert(true);
    return null;
  }
  const { send } = callsView();
  send.disabled = true;
  try {
    const call = await serverApi.createCall();
    refreshCalls();
    return call;
  } catch (err) {
    console.error('alert failed', err);
    return null;
  } finally {
    send.disabled = false;
  }
}

export function attachCallsHandlers() {
  callsView().send.addEventListener('click', () => {
    requestHelp();
  });
}
