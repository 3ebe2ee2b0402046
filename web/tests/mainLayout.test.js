// The main page's document: every element the behaviour uses, and its first texts.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { beforeEach, describe, expect, it } from 'vitest';
import { languageNames, supportedLanguages, translationTables } from '../src/shared/messageLines.js';
import { memberGroups } from '../src/main/orgs.js';
import { showMainPage } from './helpers/mainPage.js';
import { byId } from './mainSupport.js';

const html = readFileSync(path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'index.html'), 'utf8');
const english = translationTables.en;

beforeEach(() => showMainPage());

const hiddenAtLoad = [
  'updateBanner', 'demoBanner', 'directInstallBanner', 'adminTabBtn', 'switchAccount', 'tryDemo', 'loginStatus',
  'startupNote', 'openStartupSettings', 'manualTokenDetails', 'hotkeyProblem', 'micProblem', 'micRequest',
  'voiceDownloadBtn', 'voiceProgress', 'voiceResult', 'tab-stats', 'tab-admin', 'startupPrompt',
  'firstRunMicSettings',
];
const shownAtLoad = [
  'updateText', 'updateBtn', 'demoExample', 'demoExit', 'openAppsSettings', 'tab-home', 'setup', 'discordLogin',
  'langSelect', 'startWithWindows', 'startMinimized', 'serverUrl', 'token', 'toggleToken', 'saveConfig', 'status',
  'orgSection', 'orgSelect', 'saveOrg', 'alertForm', 'hotkeyDisplay', 'changeHotkeyBtn', 'hotkeyProblemText',
  'hotkeyRetry', 'micProblemText', 'micOpenSettings', 'voiceSpeakIn', 'voiceModelBox', 'voiceModelStatus',
  'voiceProgressBar', 'voiceProgressText', 'voiceAlertStatus', 'sendAlert', 'voiceTest', 'voiceTalkBtn',
  'voiceState', 'voiceResultText', 'voiceResultTimes', 'calls', 'callsList', 'stats', 'statsSearch', 'statsList',
  'admin', 'adminSearch', 'adminList', 'resetStatsBtn', 'privacyLink', 'startupPromptTitle', 'firstRunMic',
  'startupYes', 'startupNo',
];

describe('the main page document', () => {
  it('has the title and the heading', () => {
    expect(html).toMatch(/<title>VORN ZELK<\/title>/);
    expect(document.querySelector('main.panel > h1').textContent).toBe('VORN ZELK');
  });

  it.each(hiddenAtLoad)('#%s is there and hidden at load', (id) => {
    expect(byId(id)).not.toBeNull();
    expect(byId(id).classList.contains('hidden')).toBe(true);
  });

  it.each(shownAtLoad)('#%s is there and not hidden itself', (id) => {
    expect(byId(id)).not.toBeNull();
    expect(byId(id).classList.contains('hidden')).toBe(false);
  });

  it('holds each id once', () => {
    const ids = [...document.querySelectorAll('[id]')].map((e) => e.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids).toEqual(expect.arrayContaining([...hiddenAtLoad, ...shownAtLoad]));
  });

  it('carries the English text of every key as its first content', () => {
    const keyed = [...document.querySelectorAll('[data-i18n]')];
    expect(keyed.length).toBeGreaterThan(40);
    for (const el of keyed) {
      const key = el.getAttribute('data-i18n');
      expect(Object.hasOwn(english, key), key).toBe(true);
      expect(el.textContent, key).toBe(english[key]);
    }
    for (const el of document.querySelectorAll('[data-i18n-placeholder]')) {
      const key = el.getAttribute('data-i18n-placeholder');
      expect(el.getAttribute('placeholder'), key).toBe(english[key]);
    }
  });

  it('the tab buttons: home active, stats, admin', () => {
    const tabs = [...document.querySelectorAll('.tab-btn')];
    expect(tabs.map((b) => [b.dataset.tab, b.classList.contains('active')])).toEqual([
      ['home', true],
      ['stats', false],
      ['admin', false],
    ]);
    expect(tabs[2].id).toBe('adminTabBtn');
  });

  it('the language select offers the five languages by their own names', () => {
    const options = [...byId('langSelect').options].map((o) => [o.value, o.textContent]);
    expect(options).toEqual(supportedLanguages.map((code) => [code, languageNames[code]]));
  });

  it('the organisation select offers the empty choice and the five groups', () => {
    const options = [...byId('orgSelect').options].map((o) => o.value);
    expect(options).toEqual(['', ...memberGroups]);
    expect(byId('orgSelect').options[0].getAttribute('data-i18n')).toBe('org.unassigned');
  });

  it('the token input hides its characters and takes no autocompletion or spell check', () => {
    const token = byId('token');
    expect(token.type).toBe('password');
    expect(token.getAttribute('autocomplete')).toBe('off');
    expect(token.getAttribute('spellcheck')).toBe('false');
  });

  it('the voice test button starts disabled with its English text and no key', () => {
    const talk = byId('voiceTalkBtn');
    expect(talk.disabled).toBe(true);
    expect(talk.textContent).toBe('Hold to talk');
    expect(talk.hasAttribute('data-i18n')).toBe(false);
  });

  it('the first-run prompt lies outside the panel', () => {
    expect(byId('startupPrompt').closest('main')).toBeNull();
    expect(byId('hotkeyDisplay').classList.contains('keycap')).toBe(true);
    expect(byId('status').className).toBe('status');
  });
});
