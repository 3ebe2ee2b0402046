// @ts-check
// Translation tables, the language setting and the lookup of page texts.

import de from './translations/de.js';
import en from './translations/en.js';
import es from './translations/es.js';
import fr from './translations/fr.js';
import ru from './translations/ru.js';
import { storageKeys } from './storage.js';

export const supportedLanguages = Object.freeze(['en', 'es', 'fr', 'de', 'ru']);

export const languageNames = Object.freeze({
  en: 'English',
  es: 'Español',
  fr: 'Français',
  de: 'Deutsch',
  ru: 'Русский',
});

export const translationTables = Object.freeze({
  en: Object.freeze(en),
  es: Object.freeze(es),
  fr: Object.freeze(fr),
  de: Object.freeze(de),
  ru: Object.freeze(ru),
});

/** @typedef {'en' | 'es' | 'fr' | 'de' | 'ru'} Language */

/**
 * The stored language when it is one of ours, else "en". Read afresh each time.
 * @returns {Language}
 */
export function currentLanguage() {
  const stored = localStorage.getItem(storageKeys.lang);
  return stored !== null && supportedLanguages.includes(stored) ? /** @type {Language} */ (stored) : 'en';
}

/**
 * Stores the code as given; the page offers only supported codes.
 * @param {string} code
 */
export function setLanguage(code) {
  localStorage.setItem(storageKeys.lang, code);
}

/**
 * @param {string} key
 * @returns {string}
 */
function lookup(key) {
  /** @type {Readonly<Record<string, string>>} */
  const table = translationTables[currentLanguage()];
  if (Object.hasOwn(table, key)) return table[key];
  /** @type {Readonly<Record<string, string>>} */
  const english = translationTables.en;
  if (Object.hasOwn(english, key)) return english[key];
  return key;
}

/**
 * The key's text in the current language, falling back to English and then to the
 * key itself. Each value replaces the first {name} placeholder of its name. Values
 * are inserted literally and never searched for placeholders themselves, so a member
 * name such as "{secs}" or "$&" shows as it is.
 * @param {string} key
 * @param {Record<string, unknown>} [values]
 */
export function translate(key, values) {
  const text = lookup(key);
  if (!values) return text;
  const parts = [{ text, fromTable: true }];
  for (const [name, value] of Object.entries(values)) {
    const placeholder = `{${name}}`;
    const index = parts.findIndex((part) => part.fromTable && part.text.includes(placeholder));
    if (index < 0) continue;
    const part = parts[index];
    const at = part.text.indexOf(placeholder);
    parts.splice(
      index,
      1,
      { text: part.text.slice(0, at), fromTable: true },
      { text: String(value), fromTable: false },
      { text: part.text.slice(at + placeholder.length), fromTable: true },
    );
  }
  return parts.map((part) => part.text).join('');
}

/**
 * @param {ParentNode} root
 * @param {string} attribute
 * @returns {Element[]}
 */
function elementsWith(root, attribute) {
  const selector = `[${attribute}]`;
  const found = Array.from(root.querySelectorAll(selector));
  if (root instanceof Element && root.matches(selector)) found.unshift(root);
  return found;
}

/**
 * Fills the static texts: data-i18n gives the text, data-i18n-placeholder the placeholder.
 * @param {ParentNode} [root]
 */
export function applyTranslations(root = document) {
  for (const element of elementsWith(root, 'data-i18n')) {
    element.textContent = translate(element.getAttribute('data-i18n') ?? '');
  }
  for (const element of elementsWith(root, 'data-i18n-placeholder')) {
    element.setAttribute('placeholder', translate(element.getAttribute('data-i18n-placeholder') ?? ''));
  }
}
