// @ts-check
// The start-with-Windows and start-minimised switches, and the note for an entry that
// the system or a policy turned off.

import { commands, elementById, invoke, translate } from '../shared/messageLines.js';
import { setShown } from './elements.js';

/**
 * @typedef {{enabled: boolean, state: string}} StartupState
 * @typedef {{withWindows: HTMLInputElement, minimized: HTMLInputElement, note: HTMLElement, openSettings: HTMLElement}} StartupView
 * @type {StartupView | null}
 */
let view = null;

/** The state last shown (null: the query failed), undefined before the first. @type {StartupState | null | undefined} */
let shownState;

/** The window focus handler, once attached. @type {(() => void) | null} */
let onFocus = null;

/** The switches' elements, looked up once. */
export function startupView() {
  view ??= {
    withWindows: /** @type {HTMLInputElement} */ (elementById('startWithWindows')),
    minimized: /** @type {HTMLInputElement} */ (elementById('startMinimized')),
    note: elementById('startupNote'),
    openSettings: elementById('openStartupSettings'),
  };
  return view;
}

/** For tests: the state of a freshly loaded page. */
export function resetStartup() {
  if (onFocus) window.removeEventListener('focus', onFocus);
  onFocus = null;
  view = null;
  shownState = undefined;
}

const noteKeys = /** @type {Record<string, string>} */ ({
  disabled_by_user: 'startup.disabledByUser',
  disabled_by_policy: 'startup.disabledByPolicy',
});

/** Redraws the switch and `startupNote` from the remembered state in the page language. */
export function renderStartupNote() {
  if (shownState === undefined) return;
  const { withWindows, note, openSettings } = startupView();
  withWindows.checked = shownState?.enabled === true;
  const state = typeof shownState?.state === 'string' ? shownState.state : '';
  const noteKey = Object.hasOwn(noteKeys, state) ? noteKeys[state] : null;
  withWindows.disabled = noteKey !== null;
  note.textContent = noteKey ? translate(noteKey) : '';
  setShown(note, noteKey !== null);
  setShown(openSettings, state === 'disabled_by_user');
}

/** @param {StartupState | null} state a `StartupState`, or null when the query failed */
export function showStartupState(state) {
  shownState = state && typeof state === 'object' ? state : null;
  renderStartupNote();
}

/** Reads the native start-up settings into the switches and the note. */
export async function refreshStartupSettings() {
  let state = null;
  try {
    state = await invoke(commands.startup_state);
  } catch {
    state = null;
  }
  showStartupState(state);
  let minimized = false;
  try {
    minimized = (await invoke(commands.get_start_minimized)) === true;
  } catch {
    minimized = false;
  }
  startupView().minimized.checked = minimized;
}

/**
 * Logs a refused change and tells the member in a blocking message box.
 * @param {string} what
 * @param {unknown} err
 */
export function startupChangeFailed(what, err) {
  console.error(what, err);
  window.alert(translate('startup.error'));
}

/** @param {boolean} enabled */
export async function setStartWithWindows(enabled) {
  try {
    showStartupState(await invoke(commands.startup_set_enabled, { enabled }));
  } catch (err) {
    startupChangeFailed('start with Windows', err);
  }
  await refreshStartupSettings();
}

/** @param {boolean} value */
export async function setStartMinimized(value) {
  try {
    await invoke(commands.set_start_minimized, { value });
  } catch (err) {
    startupChangeFailed('start minimized', err);
  }
  await refreshStartupSettings();
}

/** Attaches the switches' and `openStartupSettings`' handlers, and the refresh on focus. */
export function attachStartupHandlers() {
  const { withWindows, minimized, openSettings } = startupView();
  withWindows.addEventListener('change', () => {
    setStartWithWindows(withWindows.checked);
  });
  minimized.addEventListener('change', () => {
    setStartMinimized(minimized.checked);
  });
  openSettings.addEventListener('click', () => {
    invoke(commands.open_startup_settings).catch(() => {});
  });
  if (onFocus) window.removeEventListener('focus', onFocus);
  onFocus = () => {
    refreshStartupSettings();
  };
  window.addEventListener('focus', onFocus);
}
