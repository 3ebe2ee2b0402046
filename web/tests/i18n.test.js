import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeEach, describe, expect, it } from 'vitest';
import {
  applyTranslations,
  currentLanguage,
  languageNames,
  setLanguage,
  supportedLanguages,
  translate,
  translationTables,
} from '../src/shared/messageLines.js';

const here = path.dirname(fileURLToPath(import.meta.url));
// English texts the pages must show exactly as written here.
const englishTexts = JSON.parse(readFileSync(path.join(here, 'fixtures', 'english-texts.json'), 'utf8'));

beforeEach(() => localStorage.clear());

const placeholdersOf = (text) => (text.match(/\{\w+\}/g) ?? []).sort();
const english = translationTables.en;
const others = supportedLanguages.filter((l) => l !== 'en');

describe('translation tables', () => {
  it('offer the five languages with their own names', () => {
    expect(supportedLanguages).toEqual(['en', 'es', 'fr', 'de', 'ru']);
    expect(languageNames).toEqual({
      en: 'English',
      es: 'Español',
      fr: 'Français',
      de: 'Deutsch',
      ru: 'Русский',
    });
    expect(Object.keys(translationTables)).toEqual(supportedLanguages);
  });

  it('hold 142 keys in 21 groups', () => {
    const groups = {};
    for (const key of Object.keys(english)) {
      expect(key).toMatch(/^[a-zA-Z]+\.[a-zA-Z_]+$/);
      const group = key.split('.')[0];
      groups[group] = (groups[group] ?? 0) + 1;
    }
    expect(groups).toEqual({
      tab: 3, settings: 8, discord: 6, advanced: 1, status: 6, org: 3, emergency: 4,
      hotkey: 6, calls: 12, stats: 4, admin: 7, overlay: 13, voice: 20, voiceAlert: 7,
      startup: 11, update: 2, demo: 9, privacy: 1, install: 2, mic: 9, error: 8,
    });
    expect(Object.keys(english)).toHaveLength(142);
  });

  it.each(others)('%s has the same keys in the same order as English', (language) => {
    expect(Object.keys(translationTables[language])).toEqual(Object.keys(english));
  });

  it.each(supportedLanguages)('%s: every text is non-empty, with the placeholders of its English text, each once', (language) => {
    for (const [key, text] of Object.entries(translationTables[language])) {
      expect(typeof text, key).toBe('string');
      expect(text.trim(), key).not.toBe('');
      const found = placeholdersOf(text);
      expect(found, key).toEqual(placeholdersOf(english[key]));
      expect(new Set(found).size, key).toBe(found.length);
    }
  });

  it.each(others)('%s keeps the product, organisation and service names', (language) => {
    for (const [key, text] of Object.entries(english)) {
      const translated = translationTables[language][key];
      for (const name of ['VORN ZELK', 'Discord', 'Windows']) {
        if (text.includes(name)) expect(translated, key).toContain(name);
      }
      if (text.replaceAll('VORN ZELK', '').includes('VORN')) {
        expect(translated.replaceAll('VORN ZELK', ''), key).toContain('VORN');
      }
    }
  });

  it.each(others)('%s is a translation, not a copy of the English', (language) => {
    const copied = Object.keys(english).filter(
      (key) => translationTables[language][key] === english[key] && english[key].length > 12,
    );
    // Long texts left in English would be a missed translation; these read the same.
    const sameInSomeLanguages = new Set(['voice.progress', 'voice.times', 'admin.heading']);
    expect(copied.filter((key) => !sameInSomeLanguages.has(key))).toEqual([]);
  });

  it('uses the required English texts byte for byte', () => {
    const mismatched = Object.entries(englishTexts).filter(([key, text]) => english[key] !== text);
    expect(mismatched).toEqual([]);
    expect(Object.keys(englishTexts).length).toBeGreaterThan(90);
  });
});

describe('currentLanguage and setLanguage', () => {
  it.each([
    [null, 'en'],
    ['', 'en'],
    ['pt', 'en'],
    ['EN', 'en'],
    ['Es', 'en'],
    [' es', 'en'],
    ['en', 'en'],
    ['es', 'es'],
    ['fr', 'fr'],
    ['de', 'de'],
    ['ru', 'ru'],
  ])('zelk_lang %j reads as %j', (stored, expected) => {
    if (stored !== null) localStorage.setItem('zelk_lang', stored);
    expect(currentLanguage()).toBe(expected);
  });

  it('stores the code as given and is read afresh', () => {
    setLanguage('de');
    expect(localStorage.getItem('zelk_lang')).toBe('de');
    expect(translate('calls.cancel')).toBe('Abbrechen');
    localStorage.setItem('zelk_lang', 'fr');
    expect(translate('calls.cancel')).toBe('Annuler');
  });

  it('with an unsupported stored language every text is English', () => {
    setLanguage('pt');
    for (const key of Object.keys(english)) expect(translate(key)).toBe(english[key]);
  });
});

describe('translate', () => {
  it.each(['no.suchKey', 'constructor', '__proto__', 'toString', ''])(
    'gives an unknown key %j back unchanged',
    (key) => {
      for (const language of supportedLanguages) {
        setLanguage(language);
        expect(translate(key)).toBe(key);
      }
    },
  );

  it.each([
    // key, values, English result
    ['overlay.failWait', { secs: 12 }, 'You have to wait 12 s before sending another alert.'],
    ['stats.line', { req: 3, helped: 7 }, 'requested 3 · helped 7'],
    ['stats.line', { helped: 7, req: 3 }, 'requested 3 · helped 7'],
    ['stats.line', { req: 3 }, 'requested 3 · helped {helped}'],
    ['voice.progress', { pct: 42, done: 10, total: 465 }, '42% · 10 / 465 MB'],
    ['calls.needsHelp', { name: '$& $1 $$ $` $\'' }, '$& $1 $$ $` $\' needs help'],
    ['calls.needsHelp', { name: 'A & B <b>' }, 'A & B <b> needs help'],
    ['stats.line', { req: '{helped}', helped: 7 }, 'requested {helped} · helped 7'],
    ['calls.needsHelp', { other: 'x' }, '{name} needs help'],
    ['overlay.needsHelp', undefined, '{name} needs help'],
    ['overlay.voiceFrom', {}, '🎙 {name} says:'],
    ['voiceAlert.sent', { text: 'help "me"' }, 'Voice message sent: "help "me""'],
    ['no.suchKey', { name: 'x' }, 'no.suchKey'],
  ])('%s with %j gives %j', (key, values, expected) => {
    expect(translate(key, values)).toBe(expected);
  });

  it('puts a middle dot with a space each side in stats.line', () => {
    expect(english['stats.line']).toContain(' \u00b7 ');
    const text = translate('stats.line', { req: 3, helped: 7 });
    expect([...text].filter((c) => c === '\u00b7')).toHaveLength(1);
  });

  it.each(supportedLanguages)('fills every placeholder in %s', (language) => {
    setLanguage(language);
    for (const [key, text] of Object.entries(english)) {
      const names = placeholdersOf(text).map((p) => p.slice(1, -1));
      if (names.length === 0) continue;
      const values = Object.fromEntries(names.map((n) => [n, `<${n}$&>`]));
      const result = translate(key, values);
      expect(result, key).not.toMatch(/\{\w+\}/);
      for (const n of names) expect(result, key).toContain(`<${n}$&>`);
    }
  });
});

describe('applyTranslations', () => {
  function page() {
    document.body.innerHTML = `
      <h2 data-i18n="calls.heading">Active calls</h2>
      <section id="part">
        <button data-i18n="calls.cancel">Cancel</button>
        <input id="search" data-i18n-placeholder="stats.searchPlaceholder">
      </section>
      <span data-i18n="no.suchKey">old</span>`;
  }

  it('fills texts and placeholders in the current language', () => {
    page();
    setLanguage('es');
    applyTranslations();
    expect(document.querySelector('h2').textContent).toBe(translationTables.es['calls.heading']);
    expect(document.querySelector('button').textContent).toBe('Cancelar');
    expect(document.getElementById('search').placeholder).toBe(
      translationTables.es['stats.searchPlaceholder'],
    );
    expect(document.querySelector('span').textContent).toBe('no.suchKey');
  });

  it('changes only what is under the given root, the root included', () => {
    page();
    setLanguage('de');
    const part = document.getElementById('part');
    part.setAttribute('data-i18n-placeholder', 'stats.searchPlaceholder');
    applyTranslations(part);
    expect(document.querySelector('h2').textContent).toBe('Active calls');
    expect(document.querySelector('button').textContent).toBe('Abbrechen');
    expect(part.getAttribute('placeholder')).toBe(translationTables.de['stats.searchPlaceholder']);
  });

  it('switching back restores the English texts', () => {
    page();
    setLanguage('ru');
    applyTranslations(document);
    setLanguage('en');
    applyTranslations(document);
    expect(document.querySelector('button').textContent).toBe('Cancel');
  });
});
