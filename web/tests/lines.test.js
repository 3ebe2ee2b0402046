import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  demoCall,
  isDemoMode,
  renderCallMessage,
  renderMessageLines,
  setDemoMode,
  setLanguage,
  showDemoAlert,
  splitMessageLines,
} from '../src/shared/messageLines.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';

beforeEach(() => localStorage.clear());
afterEach(() => {
  removeFakeShell();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const call = (message, translations, messageLang = 'en') => ({
  id: 'c1',
  message,
  messageLang,
  translations,
});

describe('splitMessageLines', () => {
  it.each([
    // name, call, viewer language, expected
    ['translated, with the blank line\'s translation dropped', call('A\n\nB', { es: ['a', 'x', 'b'] }), 'es',
      { main: ['a', 'b'], original: ['A', 'B'] }],
    ['viewed in its own language', call('A\n\nB', { es: ['a', 'x', 'b'], en: ['q', 'r', 's'] }), 'en',
      { main: ['A', 'B'], original: null }],
    ['translations all null or blank', call('A\nB', { es: [null, ' \t'] }), 'es',
      { main: ['A', 'B'], original: null }],
    ['a translation array shorter than the lines', call('A\nB\nC', { es: ['a'] }), 'es',
      { main: ['a', 'B', 'C'], original: ['A', 'B', 'C'] }],
    ['a gap in the translations', call('A\nB', { es: [null, 'b'] }), 'es',
      { main: ['A', 'b'], original: ['A', 'B'] }],
    ['only the blank line translated', call('A\n \nB', { es: ['', 'x', ' '] }), 'es',
      { main: ['A', 'B'], original: null }],
    ['no translations for the viewer', call('A\nB', { fr: ['a', 'b'] }), 'es',
      { main: ['A', 'B'], original: null }],
    ['no translations object at all', call('A', undefined), 'de',
      { main: ['A'], original: null }],
    ['translations that are not a list', call('A', { es: 'a' }), 'es',
      { main: ['A'], original: null }],
    ['entries that are not text', call('A\nB', { es: [5, { t: 'b' }] }), 'es',
      { main: ['A', 'B'], original: null }],
    ['lines and translations kept untrimmed', call('  A \r\nB', { es: [' a ', null] }), 'es',
      { main: [' a ', 'B'], original: ['  A \r', 'B'] }],
    ['a single line', call('Help', {}), 'en',
      { main: ['Help'], original: null }],
    ['the call\'s language missing, so every viewer may translate', { message: 'A', translations: { en: ['a'] } }, 'en',
      { main: ['a'], original: ['A'] }],
  ])('%s', (_name, given, language, expected) => {
    expect(splitMessageLines(given, language)).toEqual(expected);
  });

  it.each([
    ['no message member', { id: 'c1' }],
    ['a null message', call(null)],
    ['an empty message', call('')],
    ['only white space and line feeds', call(' \n\t\n\r\n\u00a0\u2003\u3000\n\ufeff')],
    ['a message that is not text', call(['A'])],
  ])('%s gives nothing', (_name, given) => {
    expect(splitMessageLines(given, 'es')).toBeNull();
    expect(renderCallMessage(given, 'es', 'call-message')).toBeNull();
  });
});

describe('renderMessageLines', () => {
  it.each([
    [['one'], ['message-line latest']],
    [['a', 'b', 'c'], ['message-line', 'message-line', 'message-line latest']],
    [[], []],
  ])('lines %j get the classes %j', (lines, classes) => {
    const block = renderMessageLines(lines, 'message-main');
    expect(block.tagName).toBe('DIV');
    expect(block.className).toBe('message-main');
    expect([...block.children].map((e) => e.className)).toEqual(classes);
    expect([...block.children].map((e) => e.textContent)).toEqual(lines);
  });
});

describe('renderCallMessage', () => {
  it('holds the main block and, when translated, the original block', () => {
    const block = renderCallMessage(call('A\n\nB', { es: ['a', null, 'b'] }), 'es', 'call-message');
    expect(block.className).toBe('call-message');
    const [main, original, ...rest] = block.children;
    expect(rest).toEqual([]);
    expect(main.className).toBe('message-main');
    expect(original.className).toBe('message-original');
    expect([...main.children].map((e) => [e.className, e.textContent])).toEqual([
      ['message-line', 'a'],
      ['message-line latest', 'b'],
    ]);
    expect([...original.children].map((e) => e.textContent)).toEqual(['A', 'B']);
  });

  it('has no original block when nothing was translated', () => {
    const block = renderCallMessage(call('A', {}), 'fr', 'toast-message');
    expect(block.className).toBe('toast-message');
    expect([...block.children].map((e) => e.className)).toEqual(['message-main']);
  });
});

describe('demoCall', () => {
  const english = 'Two fighters are attacking me near Tavessa, I need help.';
  it.each([
    ['en', 'Example pilot', english],
    ['es', 'Piloto de ejemplo', 'Me atacan dos cazas cerca de Tavessa, necesito ayuda.'],
    ['fr', "Pilote d'exemple", "Deux chasseurs m'attaquent près de Tavessa, j'ai besoin d'aide."],
    ['de', 'Beispielpilot', 'Zwei Jäger greifen mich bei Tavessa an, ich brauche Hilfe.'],
    ['ru', 'Пилот для примера', 'Меня атакуют два истребителя возле Tavessa, нужна помощь.'],
  ])('in %s: pilot %j, line %j', (language, pilot, line) => {
    setLanguage(language);
    const demo = demoCall();
    expect(demo).toMatchObject({
      id: 'demo-call',
      status: 'open',
      requester: { id: 'demo-pilot', name: pilot },
      responses: [],
      message: english,
      messageLang: 'en',
    });
    expect(demo.translations[language]).toEqual([line]);
    expect(Object.keys(demo.translations)).toEqual(['en', 'es', 'fr', 'de', 'ru']);
    expect(splitMessageLines(demo, language)).toEqual(
      language === 'en' ? { main: [english], original: null } : { main: [line], original: [english] },
    );
  });

  it('is built afresh, stamped now in UTC with milliseconds', () => {
    vi.useFakeTimers({ now: new Date('2026-03-04T05:06:07.089Z'), toFake: ['Date'] });
    try {
      expect(demoCall().createdAt).toBe('2026-03-04T05:06:07.089Z');
    } finally {
      vi.useRealTimers();
    }
    const first = demoCall();
    first.responses.push({ member: { id: 'x', name: 'x' } });
    first.translations.es[0] = 'changed';
    expect(demoCall().responses).toEqual([]);
    expect(demoCall().translations.es[0]).toBe('Me atacan dos cazas cerca de Tavessa, necesito ayuda.');
  });

  it('keeps the pilot name of the language at the time it was built', () => {
    setLanguage('de');
    const earlier = demoCall();
    setLanguage('fr');
    expect(earlier.requester.name).toBe('Beispielpilot');
    expect(demoCall().requester.name).toBe("Pilote d'exemple");
  });
});

describe('setDemoMode', () => {
  it('stores "1" when on and removes the key when off', () => {
    setDemoMode(true);
    expect(localStorage.getItem('zelk_demo')).toBe('1');
    expect(isDemoMode()).toBe(true);
    setDemoMode(false);
    expect(localStorage.getItem('zelk_demo')).toBeNull();
    expect(isDemoMode()).toBe(false);
  });

  it('ignores storage that refuses', () => {
    const refuse = () => {
      throw new DOMException('quota', 'QuotaExceededError');
    };
    vi.stubGlobal('localStorage', { getItem: refuse, setItem: refuse, removeItem: refuse });
    expect(() => setDemoMode(true)).not.toThrow();
    expect(() => setDemoMode(false)).not.toThrow();
  });
});

describe('showDemoAlert', () => {
  it.each([
    [true, true],
    [false, false],
    [undefined, false],
  ])('with %j sends "demo-alert" {sent: %j} to the overlay', async (given, sent) => {
    const shell = installFakeShell();
    await showDemoAlert(given);
    expect(shell.invoke.mock.calls).toEqual([
      [
        'event.emit_to',
        { target: { kind: 'window', label: 'overlay' }, event: 'demo-alert', payload: { sent } },
        undefined,
      ],
    ]);
  });

  it('ignores a failure without logging it', async () => {
    installFakeShell({ answer: () => Promise.reject('window not found') });
    const logged = [vi.spyOn(console, 'error'), vi.spyOn(console, 'warn'), vi.spyOn(console, 'log')];
    await expect(showDemoAlert(true)).resolves.toBeUndefined();
    removeFakeShell();
    await expect(showDemoAlert(false)).resolves.toBeUndefined();
    for (const spy of logged) expect(spy).not.toHaveBeenCalled();
  });
});
