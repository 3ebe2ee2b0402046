// The settings: the advanced section, the language, the organisation, the tabs and the
// privacy link.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { privacyPageUrl, saveServerSettings, supportedLanguages, translate } from '../src/shared/messageLines.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';
import { answering, commandsSent, settle, showMainPage } from './helpers/mainPage.js';
import { startReplyServer } from './helpers/replyServer.js';
import { bodiesOf, byId, freshMain, keyDown, watchPageConsole } from './mainSupport.js';

watchPageConsole();

let server;
let page;
let shell;
beforeAll(async () => {
  server = await startReplyServer();
});
afterAll(() => server.close());
beforeEach(async () => {
  localStorage.clear();
  server.requests.length = 0;
  server.answerWith((req) => {
    if (req.url === '/api/me') return { status: 200, body: { id: 'm-1', name: 'Boris', org: 'ALFA', role: 'member' } };
    if (req.url === '/api/zelk') return { status: 200, body: [] };
    return { status: 200, body: {} };
  });
  showMainPage();
  page = await freshMain();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  shell = installFakeShell({ answer: answering() });
});
afterEach(() => {
  page.stopMainPage();
  removeFakeShell();
  vi.restoreAllMocks();
});

describe('the advanced section', () => {
  const details = () => byId('manualTokenDetails');
  const state = () => [details().classList.contains('hidden'), details().open];

  it.each([
    ['Control+Shift+A toggles it', { ctrl: true, shift: true }, 'KeyA', true],
    ['Control+Alt+Shift+A does nothing', { ctrl: true, shift: true, alt: true }, 'KeyA', false],
    ['Control+A does nothing', { ctrl: true }, 'KeyA', false],
    ['Shift+A does nothing', { shift: true }, 'KeyA', false],
    ['Control+Shift+Q does nothing', { ctrl: true, shift: true }, 'KeyQ', false],
  ])('%s', (_what, mods, code, toggles) => {
    page.attachAdvancedHandlers();
    expect(state()).toEqual([true, false]);
    const first = keyDown(code, mods);
    document.body.dispatchEvent(first);
    expect(first.defaultPrevented).toBe(toggles);
    expect(state()).toEqual(toggles ? [false, true] : [true, false]);
    document.body.dispatchEvent(keyDown(code, mods));
    expect(state()).toEqual([true, false]);
  });

  it('is filled from storage at load and hidden', async () => {
    saveServerSettings({ serverUrl: server.url, token: 'tok-fill' });
    await page.loadMainPage();
    expect(byId('serverUrl').value).toBe(server.url);
    expect(byId('token').value).toBe('tok-fill');
    expect(byId('serverUrl').placeholder).toBe('https://zelk.vorn.example');
    expect(details().classList.contains('hidden')).toBe(true);
  });

  it('toggleToken switches the characters and its own text, which follows the language', () => {
    page.attachAdvancedHandlers();
    byId('toggleToken').click();
    expect([byId('token').type, byId('toggleToken').textContent]).toEqual(['text', 'Hide']);
    localStorage.setItem('zelk_lang', 'de');
    page.changeLanguage('de');
    expect(byId('toggleToken').textContent).toBe(translate('settings.hideToken'));
    byId('toggleToken').click();
    expect([byId('token').type, byId('toggleToken').textContent]).toEqual(['password', translate('settings.showToken')]);
  });

  it.each([
    ['an address and a token', ` ${'URL'}/ `, ' tok-saved ', 'tok-saved'],
    ['an empty token signs out', 'URL', '   ', ''],
  ])('saveConfig: %s, trimmed, handed over, and the status refreshed', async (_what, url, token, saved) => {
    localStorage.setItem('zelk_demo', '1');
    page.attachAdvancedHandlers();
    byId('serverUrl').value = url.replace('URL', server.url);
    byId('token').value = token;
    await page.saveConfig();
    const address = url.trim().replace('URL', server.url);
    expect(localStorage.getItem('zelk_server_url')).toBe(address);
    expect(localStorage.getItem('zelk_token')).toBe(saved);
    expect(commandsSent(shell)[0]).toEqual(['alert_set_session', { serverUrl: address, token: saved }]);
    // A token ends the demo mode; no token leaves it.
    expect(localStorage.getItem('zelk_demo')).toBe(saved ? null : '1');
    expect(server.requests.some((r) => r.url.endsWith('/api/me'))).toBe(saved !== '');
  });
});

describe('the language', () => {
  it.each(supportedLanguages)('%s: stored, the page translated, the key shown again, everything refreshed', async (code) => {
    localStorage.setItem('zelk_hotkey', 'Control+Alt+K');
    await page.changeLanguage(code);
    expect(localStorage.getItem('zelk_lang')).toBe(code);
    expect(byId('discordLogin').textContent).toBe(translate('discord.login'));
    expect(byId('status').textContent).toBe(translate('status.notConnected'));
    expect(byId('statsSearch').placeholder).toBe(translate('stats.searchPlaceholder'));
    expect(byId('hotkeyDisplay').textContent).toBe('Control+Alt+K');
    expect(byId('callsList').textContent).toBe(translate('calls.none'));
  });

  it('the shown alert key problem is told again in the new language', async () => {
    shell = installFakeShell({
      answer: answering({ alert_set_shortcut: () => Promise.reject('taken'), install_info: { other_instance_running: true } }),
    });
    await page.registerAlertKey();
    await page.changeLanguage('es');
    await settle();
    expect(byId('hotkeyProblemText').textContent).toBe(
      translate('hotkey.takenByOtherCopy', { shortcut: 'Control+Alt+Q' }),
    );
    expect(byId('hotkeyProblemText').textContent).not.toContain('another copy');
  });

  it('the select shows the stored language at load', async () => {
    localStorage.setItem('zelk_lang', 'ru');
    await page.loadMainPage();
    expect(byId('langSelect').value).toBe('ru');
  });
});

describe('the organisation', () => {
  it('"Unassigned" sends nothing', async () => {
    byId('orgSelect').value = '';
    await page.saveOrg();
    expect(server.requests).toEqual([]);
  });

  it('a group is sent, then the status refreshed', async () => {
    saveServerSettings({ serverUrl: server.url, token: 'tok' });
    byId('orgSelect').value = 'DELTA';
    await page.saveOrg();
    expect(bodiesOf(server, 'PATCH', '/api/me/org')).toEqual([{ org: 'DELTA' }]);
    expect(server.requests.map((r) => r.url)).toEqual(['/api/me/org', '/api/me']);
    expect(byId('orgSelect').value).toBe('ALFA');
  });

  it('a refused change shows nothing and skips the refresh', async () => {
    saveServerSettings({ serverUrl: server.url, token: 'tok' });
    server.answerWith(() => ({ status: 403, body: { error: 'no' } }));
    byId('orgSelect').value = 'ECHO';
    await page.saveOrg();
    expect(server.requests.map((r) => r.url)).toEqual(['/api/me/org']);
  });
});

describe('tabs and the privacy link', () => {
  it.each(['home', 'stats', 'admin'])('the %s tab', (name) => {
    page.attachTabHandlers();
    document.querySelector(`.tab-btn[data-tab="${name}"]`).click();
    const active = [...document.querySelectorAll('.tab-btn.active')].map((b) => b.dataset.tab);
    expect(active).toEqual([name]);
    const shown = ['home', 'stats', 'admin'].filter((t) => !byId(`tab-${t}`).classList.contains('hidden'));
    expect(shown).toEqual([name]);
  });

  it.each([
    ['en', privacyPageUrl],
    ['es', `${privacyPageUrl}?lang=es`],
    ['fr', privacyPageUrl],
    ['de', privacyPageUrl],
    ['ru', privacyPageUrl],
  ])('the privacy page in %s', async (lang, address) => {
    localStorage.setItem('zelk_lang', lang);
    page.openPrivacyPage();
    await settle();
    expect(commandsSent(shell)).toEqual([['opener.open_url', { url: address }]]);
  });

  it('a privacy link that cannot open is ignored', async () => {
    installFakeShell({ answer: answering({ 'opener.open_url': () => Promise.reject('no') }) });
    page.openPrivacyPage();
    await settle();
    expect(console.error).not.toHaveBeenCalled();
  });
});
