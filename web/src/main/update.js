// @ts-check
// The notice of a newer version, checked at load and every four hours.

import { elementById, invoke, isDemoMode, loadServerSettings, translate } from '../shared/messageLines.js';
import { appInfo } from './appInfo.js';
import { openInBrowser } from './browser.js';
import { setShown } from './elements.js';

export const updateCheckMs = 14_400_000;
export const versionRequestMs = 10_000;

/**
 * The newer version found and its download address, or null. It stays for the life of
 * the page: a failed or older check does not take it away.
 * @type {{version: string, url: string} | null}
 */
export let availableUpdate = null;

/** @type {{banner: HTMLElement, text: HTMLElement, button: HTMLElement} | null} */
let view = null;

/** @type {ReturnType<typeof setInterval> | null} */
let timer = null;

/** The banner's elements, looked up once. */
export function updateView() {
  view ??= { banner: elementById('updateBanner'), text: elementById('updateText'), button: elementById('updateBtn') };
  return view;
}

/** Stops the repeating check. */
export function stopUpdateCheck() {
  if (timer) clearInterval(timer);
  timer = null;
}

/** For tests: the state of a freshly loaded page. */
export function resetUpdate() {
  stopUpdateCheck();
  availableUpdate = null;
  view = null;
}

const versionPattern = /^v?(\d+)\.(\d+)\.(\d+)/;

/** @param {unknown} text @returns {number[] | null} major, minor, patch */
function versionNumbers(text) {
  if (typeof text !== 'string') return null;
  const match = versionPattern.exec(text.trim());
  return match ? match.slice(1, 4).map(Number) : null;
}

/**
 * Whether the candidate is a later version than the current one. Both must begin with
 * an optional "v" and three dotted numbers; what follows the third is ignored.
 * @param {unknown} candidate
 * @param {unknown} current
 */
export function isNewerVersion(candidate, current) {
  const a = versionNumbers(candidate);
  const b = versionNumbers(current);
  if (!a || !b) return false;
  for (let i = 0; i < 3; i++) {
    if (a[i] !== b[i]) return a[i] > b[i];
  }
  return false;
}

/** @param {unknown} text an http or https address, or null */
function downloadAddress(text) {
  if (typeof text !== 'string' || text === '') return null;
  try {
    const url = new URL(text);
    return url.protocol === 'https:' || url.protocol === 'http:' ? text : null;
  } catch {
    return null;
  }
}

/**
 * The server's version record, or null for any failure: no reply, a status outside
 * 200-299, a body that is not JSON, or no answer within 10,000 ms. A plain request with
 * no headers.
 */
async function latestVersionInfo() {
  const controller = new AbortController();
  /** @type {ReturnType<typeof setTimeout> | undefined} */
  let abandon;
  // The race ends the check on time even where a fetch does not honour its abort.
  const timedOut = new Promise((resolve) => {
    abandon = setTimeout(() => {
      controller.abort();
      resolve(null);
    }, versionRequestMs);
  });
  const answered = (async () => {
    try {
      const reply = await fetch(`${loadServerSettings().serverUrl}/api/version`, { signal: controller.signal });
      if (!reply.ok) return null;
      return JSON.parse(await reply.text());
    } catch {
      return null;
    }
  })();
  try {
    return await Promise.race([answered, timedOut]);
  } finally {
    clearTimeout(abandon);
  }
}

/** Redraws the banner's text in the page language while an update is known. */
export function renderUpdateNotice() {
  if (!availableUpdate) return;
  const { banner, text } = updateView();
  text.textContent = translate('update.available', { version: availableUpdate.version });
  setShown(banner, true);
}

/**
 * One version check: a newer version with an http(s) download address shows the
 * banner; everything else ends silently. Skipped in demo mode.
 * @param {string} currentVersion
 */
export async function checkForUpdate(currentVersion) {
  if (isDemoMode()) return;
  const info = await latestVersionInfo();
  if (info === null || typeof info !== 'object') return;
  const version = info.latestVersion;
  const url = downloadAddress(info.downloadUrl);
  if (typeof version !== 'string' || version === '' || url === null) return;
  if (!isNewerVersion(version, currentVersion)) return;
  availableUpdate = { version, url };
  renderUpdateNotice();
}

/** Load step: the banner's button, then a check at once and every four hours. */
export async function setupUpdateCheck() {
  // The store delivers its own updates.
  if ((await appInfo()).variant === 'store') return;
  let version = '';
  try {
    const answer = await invoke('app.version');
    version = typeof answer === 'string' ? answer : '';
  } catch {
    version = '';
  }
  if (version === '') return;
  updateView().button.addEventListener('click', () => {
    if (availableUpdate) openInBrowser(availableUpdate.url).catch(() => {});
  });
  stopUpdateCheck();
  timer = setInterval(() => {
    checkForUpdate(version);
  }, updateCheckMs);
  await checkForUpdate(version);
}
