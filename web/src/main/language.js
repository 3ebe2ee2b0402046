// @ts-check
// The language select: the page is drawn again in the chosen language.

import { applyTranslations, currentLanguage, elementById, setLanguage } from '../shared/messageLines.js';
import { alertKeyProblem, showHotkeyProblem } from './alertKey.js';
import { renderHotkeyDisplay } from './hotkeyCapture.js';
import { renderMicBox } from './mic.js';
import { refreshAll } from './refresh.js';
import { renderStartupNote } from './startup.js';
import { renderUpdateNotice } from './update.js';
import { renderVoiceBoxes } from './voice.js';

/** @type {HTMLSelectElement | null} */
let select = null;

/** The language select, looked up once. */
export function languageSelect() {
  select ??= /** @type {HTMLSelectElement} */ (elementById('langSelect'));
  return select;
}

/** For tests: the state of a freshly loaded page. */
export function resetLanguage() {
  select = null;
}

export function showCurrentLanguage() {
  languageSelect().value = currentLanguage();
}

/** @param {string} code one of the select's codes */
export async function changeLanguage(code) {
  setLanguage(code);
  // Static texts, the token button's caption included (its key is on the button).
  applyTranslations(document);
  renderHotkeyDisplay();
  renderVoiceBoxes();
  renderUpdateNotice();
  renderMicBox();
  renderStartupNote();
  const problem = alertKeyProblem();
  if (problem) showHotkeyProblem(problem);
  await refreshAll();
}

export function attachLanguageHandlers() {
  const element = languageSelect();
  element.addEventListener('change', () => {
    changeLanguage(element.value);
  });
}
