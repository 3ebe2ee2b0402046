// @ts-check
// Addresses opened in the member's default browser, and the privacy link.

import { currentLanguage, invoke, privacyPageUrl } from '../shared/messageLines.js';

/**
 * Opens an address in the default browser through the shell's opener; the window's
 * permissions allow only http, https, mailto and tel addresses.
 * @param {string} address
 * @returns {Promise<void>}
 */
export async function openInBrowser(address) {
  await invoke('opener.open_url', { url: address });
}

/** The organisation's privacy page, in Spanish when the page is. */
export function privacyAddress() {
  return currentLanguage() === 'es' ? `${privacyPageUrl}?lang=es` : privacyPageUrl;
}

export function openPrivacyPage() {
  openInBrowser(privacyAddress()).catch(() => {});
}
