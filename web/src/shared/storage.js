// @ts-check
// Local storage shared by both pages (one origin). Nothing is cached here: every
// call reads storage again, so a write from the other window is seen at once.

/* global __VORN_DEFAULT_SERVER_URL__, __VORN_PRIVACY_URL__ */

export const storageKeys = Object.freeze({
  serverUrl: 'zelk_server_url',
  token: 'zelk_token',
  lang: 'zelk_lang',
  hotkey: 'zelk_hotkey',
  startupAsked: 'zelk_startup_asked',
  demo: 'zelk_demo',
});

/** The organisation's server, a build setting (VITE_DEFAULT_SERVER_URL). */
export const defaultServerUrl = __VORN_DEFAULT_SERVER_URL__;

/** The organisation's privacy page, a build setting (VITE_PRIVACY_URL). */
export const privacyPageUrl = __VORN_PRIVACY_URL__;

/** Hosts of the temporary tunnels used before the server had its own address. */
export const retiredTunnelHosts = Object.freeze(['trycloudflare.com', 'vorn-server.local']);

/** @param {string} address */
function onRetiredHost(address) {
  // Host names are case-insensitive.
  const lower = address.toLowerCase();
  return retiredTunnelHosts.some((host) => lower.includes(host));
}

/**
 * @typedef {{serverUrl: string, token: string}} ServerSettings
 * @returns {ServerSettings}
 */
export function loadServerSettings() {
  const stored = localStorage.getItem(storageKeys.serverUrl);
  let serverUrl = defaultServerUrl;
  if (stored) {
    if (onRetiredHost(stored)) {
      localStorage.setItem(storageKeys.serverUrl, defaultServerUrl);
    } else {
      serverUrl = stored;
    }
  }
  const token = localStorage.getItem(storageKeys.token) ?? '';
  return { serverUrl, token };
}

/**
 * Stores both values as given; callers trim them.
 * @param {ServerSettings} settings
 */
export function saveServerSettings(settings) {
  localStorage.setItem(storageKeys.serverUrl, settings.serverUrl);
  localStorage.setItem(storageKeys.token, settings.token);
}

/**
 * Demo mode is on only while no token is stored.
 * @returns {boolean}
 */
export function isDemoMode() {
  try {
    return localStorage.getItem(storageKeys.demo) === '1' && loadServerSettings().token === '';
  } catch {
    return false;
  }
}
