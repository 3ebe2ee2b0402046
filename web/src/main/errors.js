// @ts-check
// What the member is told when something failed.

import { ApiError, translate } from '../shared/messageLines.js';

/**
 * A request that got no reply at all: the web view's fetch rejects with a TypeError
 * (happy-dom with a NetworkError).
 * @param {unknown} err
 */
export function isNetworkFailure(err) {
  return err instanceof TypeError || (err instanceof Error && err.name === 'NetworkError') ||
    (typeof DOMException !== 'undefined' && err instanceof DOMException && err.name === 'NetworkError');
}

/**
 * The translation key for a failure; the first matching rule wins.
 * @param {unknown} err
 * @returns {string}
 */
export function errorKey(err) {
  if (err instanceof ApiError) {
    const message = err.message.toLowerCase();
    if (err.status === 401) return 'error.session';
    if (err.status === 403) return message.includes('banned') ? 'error.banned' : 'error.denied';
    if (err.status === 409 || (err.status === 404 && message.includes('call'))) return 'error.callClosed';
    if (err.status === 429) return 'error.wait';
    if (err.status >= 500) return 'error.server';
    return 'error.unexpected';
  }
  if (isNetworkFailure(err)) return 'error.network';
  return 'error.unexpected';
}

/** @param {unknown} err */
export function errorText(err) {
  return translate(errorKey(err));
}
