import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  defaultServerUrl,
  isDemoMode,
  loadServerSettings,
  privacyPageUrl,
  retiredTunnelHosts,
  saveServerSettings,
  storageKeys,
} from '../src/shared/messageLines.js';

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function refuseStorage() {
  const refuse = () => {
    throw new DOMException('storage disabled', 'SecurityError');
  };
  vi.stubGlobal('localStorage', { getItem: refuse, setItem: refuse, removeItem: refuse });
}

function storedEntries() {
  const entries = {};
  for (let i = 0; i < localStorage.length; i++) {
    const key = localStorage.key(i);
    entries[key] = localStorage.getItem(key);
  }
  return entries;
}

describe('build settings', () => {
  it('the default server address is the https build setting', () => {
    expect(new URL(defaultServerUrl).protocol).toBe('https:');
    expect(defaultServerUrl).toBe(process.env.VITE_DEFAULT_SERVER_URL || 'https://zelk.vorn.example');
  });

  it('the privacy page is an https address', () => {
    expect(new URL(privacyPageUrl).protocol).toBe('https:');
  });

  it('the two retired tunnel hosts are neither of them the default', () => {
    expect(retiredTunnelHosts).toHaveLength(2);
    for (const host of retiredTunnelHosts) expect(defaultServerUrl).not.toContain(host);
  });

  it('uses the documented storage key names', () => {
    expect(Object.values(storageKeys)).toEqual([
      'zelk_server_url',
      'zelk_token',
      'zelk_lang',
      'zelk_hotkey',
      'zelk_startup_asked',
      'zelk_demo',
    ]);
  });
});

describe('loadServerSettings', () => {
  it('with nothing stored gives the default and no token, and writes nothing', () => {
    expect(loadServerSettings()).toEqual({ serverUrl: defaultServerUrl, token: '' });
    expect(localStorage.length).toBe(0);
  });

  const [quickTunnel, privateHost] = retiredTunnelHosts;
  it.each([
    // stored address, address read, address left in storage
    ['', defaultServerUrl, ''],
    [`https://misty-fog-42.${quickTunnel}`, defaultServerUrl, defaultServerUrl],
    [`https://x.${quickTunnel}/api`, defaultServerUrl, defaultServerUrl],
    [`http://${privateHost}:8080`, defaultServerUrl, defaultServerUrl],
    [`HTTP://${privateHost.toUpperCase()}`, defaultServerUrl, defaultServerUrl],
    ['https://zelk.example.org/', 'https://zelk.example.org/', 'https://zelk.example.org/'],
    ['  https://zelk.example.org  ', '  https://zelk.example.org  ', '  https://zelk.example.org  '],
    ['not an address', 'not an address', 'not an address'],
  ])('stored %j reads as %j and leaves %j', (stored, read, after) => {
    localStorage.setItem('zelk_server_url', stored);
    expect(loadServerSettings().serverUrl).toBe(read);
    expect(localStorage.getItem('zelk_server_url')).toBe(after);
  });

  it('migrates once; the next read finds the default already stored', () => {
    localStorage.setItem('zelk_server_url', `https://a.${retiredTunnelHosts[0]}`);
    loadServerSettings();
    const writes = [];
    const real = localStorage;
    vi.stubGlobal('localStorage', {
      getItem: (key) => real.getItem(key),
      setItem: (key, value) => writes.push([key, value]),
    });
    expect(loadServerSettings().serverUrl).toBe(defaultServerUrl);
    expect(writes).toEqual([]);
  });

  it('hands the token on exactly as stored', () => {
    localStorage.setItem('zelk_token', ' tok en\t');
    expect(loadServerSettings().token).toBe(' tok en\t');
  });

  it('lets a storage failure reach the caller', () => {
    refuseStorage();
    expect(() => loadServerSettings()).toThrow('storage disabled');
  });
});

describe('saveServerSettings', () => {
  it('writes both values unchanged', () => {
    saveServerSettings({ serverUrl: 'https://zelk.example.org/ ', token: ' t ' });
    expect(storedEntries()).toEqual({
      zelk_server_url: 'https://zelk.example.org/ ',
      zelk_token: ' t ',
    });
    expect(loadServerSettings()).toEqual({ serverUrl: 'https://zelk.example.org/ ', token: ' t ' });
  });

  it('an empty address is saved as it is and reads as the default', () => {
    saveServerSettings({ serverUrl: '', token: '' });
    expect(localStorage.getItem('zelk_server_url')).toBe('');
    expect(loadServerSettings().serverUrl).toBe(defaultServerUrl);
  });
});

describe('isDemoMode', () => {
  it.each([
    // zelk_demo, zelk_token, demo mode
    ['1', null, true],
    ['1', '', true],
    ['1', 'session-token', false],
    [null, null, false],
    ['true', null, false],
    ['1 ', null, false],
    ['0', null, false],
  ])('zelk_demo %j with token %j gives %j', (demo, token, expected) => {
    if (demo !== null) localStorage.setItem('zelk_demo', demo);
    if (token !== null) localStorage.setItem('zelk_token', token);
    expect(isDemoMode()).toBe(expected);
  });

  it('answers false when storage cannot be read', () => {
    localStorage.setItem('zelk_demo', '1');
    refuseStorage();
    expect(isDemoMode()).toBe(false);
  });
});
