// @ts-check
// A call's spoken message lines with their translations, and the demo call.

import { emitEventTo } from './bridge.js';
import { events, windowLabels } from './contract.js';
import { translate } from './i18n.js';
import { storageKeys } from './storage.js';

// JavaScript's \s covers the Unicode white-space characters, CR and tabs included.
/** @param {string} text */
function isBlank(text) {
  return /^\s*$/u.test(text);
}

/**
 * @param {unknown} value
 * @returns {string | null}
 */
function usableText(value) {
  return typeof value === 'string' && !isBlank(value) ? value : null;
}

/**
 * The lines to show for the viewer's language: `main` (translated where possible)
 * and `original` (only when something was translated). Null when there is nothing
 * to show.
 * @param {Partial<import('./api.js').Call> | null | undefined} call
 * @param {string} language
 * @returns {{main: string[], original: string[] | null} | null}
 */
export function splitMessageLines(call, language) {
  const message = call?.message;
  if (typeof message !== 'string' || message === '') return null;
  const lines = message.split('\n');
  if (lines.every(isBlank)) return null;

  let translations = null;
  if (language !== call?.messageLang && call?.translations && Object.hasOwn(call.translations, language)) {
    const list = call.translations[language];
    if (Array.isArray(list)) translations = list;
  }

  /** @type {number[]} */
  const kept = [];
  lines.forEach((line, index) => {
    if (!isBlank(line)) kept.push(index);
  });
  const originals = kept.map((index) => lines[index]);
  const translated = kept.map((index) => (translations ? usableText(translations[index]) : null));

  if (translated.every((text) => text === null)) return { main: originals, original: null };
  return {
    main: kept.map((index, n) => translated[n] ?? lines[index]),
    original: originals,
  };
}

/**
 * A div of the given class with one plain-text element per line; the last is "latest".
 * @param {string[]} lines
 * @param {string} className
 * @returns {HTMLDivElement}
 */
export function renderMessageLines(lines, className) {
  const block = document.createElement('div');
  block.className = className;
  lines.forEach((line, index) => {
    const row = document.createElement('div');
    row.className = index === lines.length - 1 ? 'message-line latest' : 'message-line';
    row.textContent = line;
    block.appendChild(row);
  });
  return block;
}

/**
 * The message block of a call, or null when it has no lines to show.
 * @param {Partial<import('./api.js').Call> | null | undefined} call
 * @param {string} language
 * @param {string} className
 * @returns {HTMLDivElement | null}
 */
export function renderCallMessage(call, language, className) {
  const split = splitMessageLines(call, language);
  if (split === null) return null;
  const block = document.createElement('div');
  block.className = className;
  block.appendChild(renderMessageLines(split.main, 'message-main'));
  if (split.original !== null) {
    block.appendChild(renderMessageLines(split.original, 'message-original'));
  }
  return block;
}

const demoLine = 'Two fighters are attacking me near Tavessa, I need help.';

/**
 * A fresh demo call; the pilot's name is in the language chosen at this moment.
 * @returns {import('./api.js').Call}
 */
export function demoCall() {
  return {
    id: 'demo-call',
    status: 'open',
    createdAt: new Date().toISOString(),
    requester: { id: 'demo-pilot', name: translate('demo.pilotName') },
    responses: [],
    message: demoLine,
    messageLang: 'en',
    translations: {
      en: [demoLine],
      es: ['Me atacan dos cazas cerca de Tavessa, necesito ayuda.'],
      fr: ["Deux chasseurs m'attaquent près de Tavessa, j'ai besoin d'aide."],
      de: ['Zwei Jäger greifen mich bei Tavessa an, ich brauche Hilfe.'],
      ru: ['Меня атакуют два истребителя возле Tavessa, нужна помощь.'],
    },
  };
}

/**
 * Turns the demo flag on or off; storage that refuses is ignored.
 * @param {boolean} on
 */
export function setDemoMode(on) {
  try {
    if (on) localStorage.setItem(storageKeys.demo, '1');
    else localStorage.removeItem(storageKeys.demo);
  } catch {
    // Storage disabled or full: the demo simply stays as it was.
  }
}

/**
 * Tells the overlay to show the demo; `sent` is true for a demo press of the alert.
 * @typedef {{sent: boolean}} DemoAlertPayload
 * @param {boolean} sent
 * @returns {Promise<void>}
 */
export async function showDemoAlert(sent) {
  try {
    await emitEventTo(windowLabels.overlay, events.demoAlert, { sent: Boolean(sent) });
  } catch {
    // The overlay may not be there; the demo goes on without it.
  }
}
