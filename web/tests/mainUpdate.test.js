// The update notice: the version comparison, the check against a server on the loopback
// interface, its silences, its time-out and its four-hourly repeat; and the warning of
// the store build.
import http from 'node:http';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { saveServerSettings, setLanguage, translate } from '../src/shared/messageLines.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';
import { answering, commandsSent, settle, showMainPage } from './helpers/mainPage.js';
import { startReplyServer } from './helpers/replyServer.js';
import { byId, freshMain } from './mainSupport.js';

let server;
let page;
let shell;
let errors;
let version;

beforeAll(async () => {
  server = await startReplyServer();
});
afterAll(() => server.close());
beforeEach(async () => {
  localStorage.clear();
  server.requests.length = 0;
  version = { status: 200, body: { latestVersion: '1.0.1', downloadUrl: 'https://example.org/setup.exe' } };
  server.answerWith((req) => (req.url === '/api/version' ? version : { status: 404, body: { error: 'nothing' } }));
  saveServerSettings({ serverUrl: server.url, token: '' });
  showMainPage();
  page = await freshMain();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
  shell = installFakeShell({ answer: answering({ app_info: { variant: 'direct', version: '1.0.0' }, 'app.version': '1.0.0' }) });
});
afterEach(() => {
  page.resetUpdate();
  vi.useRealTimers();
  removeFakeShell();
  vi.restoreAllMocks();
});

const bannerShown = () => !byId('updateBanner').classList.contains('hidden');
const versionRequests = () => server.requests.filter((r) => r.url === '/api/version');

describe('isNewerVersion', () => {
  it.each([
    ['v1.0.1', '1.0.0', true],
    ['1.0.0', '1.0.0', false],
    ['1.0', '1.0.0', false],
    ['2.0.0-rc1', '1.0.0', true],
    ['0.9.9', '1.0.0', false],
    ['1.10.0', '1.9.9', true],
    ['1.9.9', '1.10.0', false],
    ['  v1.0.1\n', '1.0.0', true],
    ['1.0.1', ' 1.0.0 ', true],
    ['1.0.0', 'v0.9.9', true],
    ['1.2.3.4', '1.2.2', true],
    ['1.0.1-beta', '1.0.1', false],
    ['', '1.0.0', false],
    ['1.0.1', '', false],
    ['1.0.1', '1.0', false],
    ['x1.0.1', '1.0.0', false],
    ['vv1.0.1', '1.0.0', false],
    ['1.0.1', null, false],
    [undefined, '1.0.0', false],
  ])('%j against %j: %s', (candidate, current, newer) => {
    expect(page.isNewerVersion(candidate, current)).toBe(newer);
  });
});

describe('checkForUpdate', () => {
  it('a newer version shows the banner with its version, in the page language', async () => {
    await page.checkForUpdate('1.0.0');
    expect(bannerShown()).toBe(true);
    expect(byId('updateText').textContent).toBe('A new version is available: 1.0.1');
    expect(page.availableUpdate).toEqual({ version: '1.0.1', url: 'https://example.org/setup.exe' });
    setLanguage('de');
    page.renderUpdateNotice();
    expect(byId('updateText').textContent).toBe(translate('update.available', { version: '1.0.1' }));
    expect(byId('updateText').textContent).not.toBe('A new version is available: 1.0.1');
  });

  it('a plain request: no Authorization, no Content-Type, even with a token stored', async () => {
    saveServerSettings({ serverUrl: server.url, token: 'tok-secret' });
    await page.checkForUpdate('1.0.0');
    const [request] = versionRequests();
    expect(request.method).toBe('GET');
    expect(request.headers.authorization).toBeUndefined();
    expect(request.headers['content-type']).toBeUndefined();
  });

  it.each([
    ['an ftp download address', { status: 200, body: { latestVersion: '1.0.1', downloadUrl: 'ftp://example.org/setup.exe' } }],
    ['a javascript: download address', { status: 200, body: { latestVersion: '1.0.1', downloadUrl: 'javascript:alert(1)' } }],
    ['a file: download address', { status: 200, body: { latestVersion: '1.0.1', downloadUrl: 'file:///etc/passwd' } }],
    ['a download address that is not an address', { status: 200, body: { latestVersion: '1.0.1', downloadUrl: 'setup.exe' } }],
    ['an empty download address', { status: 200, body: { latestVersion: '1.0.1', downloadUrl: '' } }],
    ['no download address', { status: 200, body: { latestVersion: '1.0.1' } }],
    ['a download address that is not text', { status: 200, body: { latestVersion: '1.0.1', downloadUrl: 42 } }],
    ['an empty version', { status: 200, body: { latestVersion: '', downloadUrl: 'https://example.org/s.exe' } }],
    ['the same version', { status: 200, body: { latestVersion: '1.0.0', downloadUrl: 'https://example.org/s.exe' } }],
    ['an older version', { status: 200, body: { latestVersion: '0.9.9', downloadUrl: 'https://example.org/s.exe' } }],
    ['two numbers only', { status: 200, body: { latestVersion: '1.1', downloadUrl: 'https://example.org/s.exe' } }],
    ['a 500 reply', { status: 500, body: { latestVersion: '1.0.1', downloadUrl: 'https://example.org/s.exe' } }],
    ['a 404 reply', { status: 404, body: { error: 'no such path' } }],
    ['a body that is not JSON', { status: 200, body: 'latest: 1.0.1' }],
    ['a JSON body that is not an object', { status: 200, body: '"1.0.1"' }],
  ])('%s: no banner, nothing logged', async (_what, reply) => {
    version = reply;
    await page.checkForUpdate('1.0.0');
    expect(versionRequests()).toHaveLength(1);
    expect(bannerShown()).toBe(false);
    expect(page.availableUpdate).toBeNull();
    expect(errors).not.toHaveBeenCalled();
  });

  it('an http download address is taken', async () => {
    version = { status: 200, body: { latestVersion: 'v2.0.0', downloadUrl: 'http://example.org/setup.exe' } };
    await page.checkForUpdate('1.0.0');
    expect(byId('updateText').textContent).toBe('A new version is available: v2.0.0');
  });

  it('a failed check after a found update leaves the banner as it was', async () => {
    await page.checkForUpdate('1.0.0');
    version = { status: 503 };
    await page.checkForUpdate('1.0.0');
    version = { status: 200, body: { latestVersion: '1.0.2', downloadUrl: 'gopher://example.org' } };
    await page.checkForUpdate('1.0.0');
    expect(versionRequests()).toHaveLength(3);
    expect(bannerShown()).toBe(true);
    expect(page.availableUpdate).toEqual({ version: '1.0.1', url: 'https://example.org/setup.exe' });
  });

  it('no reply at all is silent', async () => {
    saveServerSettings({ serverUrl: 'http://127.0.0.1:1', token: '' });
    await page.checkForUpdate('1.0.0');
    expect(bannerShown()).toBe(false);
    expect(errors).not.toHaveBeenCalled();
  });

  it('in demo mode nothing is asked', async () => {
    localStorage.setItem('zelk_demo', '1');
    await page.checkForUpdate('1.0.0');
    expect(server.requests).toEqual([]);
    expect(bannerShown()).toBe(false);
  });

  it('a server that does not answer is abandoned after 10,000 ms, silently, and a shown banner stays', async () => {
    await page.checkForUpdate('1.0.0');
    let arrived;
    const request = new Promise((resolve) => {
      arrived = resolve;
    });
    const silent = http.createServer(() => arrived());
    await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
    try {
      saveServerSettings({ serverUrl: `http://127.0.0.1:${silent.address().port}`, token: '' });
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
      let finished = false;
      const check = page.checkForUpdate('1.0.0').then(() => {
        finished = true;
      });
      await request;
      await vi.advanceTimersByTimeAsync(9_999);
      expect(finished).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      await check;
      expect(finished).toBe(true);
      expect(bannerShown()).toBe(true);
      expect(byId('updateText').textContent).toBe('A new version is available: 1.0.1');
      expect(errors).not.toHaveBeenCalled();
    } finally {
      vi.useRealTimers();
      silent.closeAllConnections();
      await new Promise((resolve) => silent.close(resolve));
    }
  });
});

describe('setupUpdateCheck', () => {
  it('checks at once and every 14,400,000 ms, skipping the runs in demo mode', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    version = { status: 200, body: { latestVersion: '1.0.0', downloadUrl: 'https://example.org/s.exe' } };
    await page.setupUpdateCheck();
    expect(versionRequests()).toHaveLength(1);
    expect(bannerShown()).toBe(false);

    localStorage.setItem('zelk_demo', '1');
    vi.advanceTimersByTime(14_400_000);
    await settle();
    expect(versionRequests()).toHaveLength(1);

    localStorage.removeItem('zelk_demo');
    version = { status: 200, body: { latestVersion: '1.1.0', downloadUrl: 'https://example.org/s.exe' } };
    vi.advanceTimersByTime(14_399_999);
    await settle();
    expect(versionRequests()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    await vi.waitFor(() => expect(bannerShown()).toBe(true));
    expect(versionRequests()).toHaveLength(2);
  });

  it('the download button opens the address in the browser', async () => {
    await page.setupUpdateCheck();
    shell.log.length = 0;
    byId('updateBtn').click();
    await settle();
    expect(commandsSent(shell)).toEqual([['opener.open_url', { url: 'https://example.org/setup.exe' }]]);
  });

  it.each([
    ['the store variant', { app_info: { variant: 'store', version: '1.0.0' }, 'app.version': '1.0.0' }, ['app_info']],
    ['no version', { app_info: { variant: 'direct', version: '1.0.0' }, 'app.version': '' }, ['app_info', 'app.version']],
    [
      'a failed version command',
      { app_info: { variant: 'direct', version: '1.0.0' }, 'app.version': () => Promise.reject('no version') },
      ['app_info', 'app.version'],
    ],
  ])('%s: no version request is ever made', async (_what, answers, commands) => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    shell = installFakeShell({ answer: answering(answers) });
    await page.setupUpdateCheck();
    vi.advanceTimersByTime(3 * 14_400_000);
    await settle();
    expect(server.requests).toEqual([]);
    expect(commandsSent(shell).map(([command]) => command)).toEqual(commands);
  });
});

describe('the direct-install warning', () => {
  it.each([
    ['store, installer present', 'store', { other_instance_running: false, direct_install_present: true }, true],
    ['store, installer absent', 'store', { other_instance_running: false, direct_install_present: false }, false],
    ['store, install_info failing', 'store', () => Promise.reject('failed'), false],
    ['direct, installer present', 'direct', { other_instance_running: false, direct_install_present: true }, false],
  ])('%s', async (_what, variant, installInfo, shown) => {
    shell = installFakeShell({ answer: answering({ app_info: { variant, version: '1.0.0' }, install_info: installInfo }) });
    await page.showDirectInstallWarning();
    expect(!byId('directInstallBanner').classList.contains('hidden')).toBe(shown);
    expect(commandsSent(shell).some(([command]) => command === 'install_info')).toBe(variant === 'store');
  });

  it('a failed app_info counts as the direct build', async () => {
    shell = installFakeShell({ answer: answering({ app_info: () => Promise.reject('no info') }) });
    await page.showDirectInstallWarning();
    expect(commandsSent(shell).map(([command]) => command)).toEqual(['app_info']);
  });

  it('app_info is asked once per load, whoever asks', async () => {
    await Promise.all([page.showDirectInstallWarning(), page.setupUpdateCheck(), page.appInfo()]);
    expect(commandsSent(shell).filter(([command]) => command === 'app_info')).toHaveLength(1);
  });

  it('"Open installed apps" opens the settings page; a failure is ignored', async () => {
    shell = installFakeShell({ answer: answering({ open_apps_settings: () => Promise.reject('cannot open') }) });
    await page.showDirectInstallWarning();
    shell.log.length = 0;
    byId('openAppsSettings').click();
    await settle();
    expect(commandsSent(shell)).toEqual([['open_apps_settings', {}]]);
    expect(errors).not.toHaveBeenCalled();
  });
});
