// @ts-check
// Client of the organisation's server API.

import { loadServerSettings } from './storage.js';

/**
 * Records as the server sends them; the pages read only these members.
 * @typedef {{id: string, name: string}} MemberRef
 * @typedef {{member: MemberRef}} CallResponse
 * @typedef {{id: string, status: string, createdAt: string, requester: MemberRef,
 *   responses: CallResponse[], message?: string, messageLang?: string,
 *   translations?: Record<string, (string | null)[]>}} Call
 * @typedef {{id: string, name: string, org: string | null, role: string}} MemberProfile
 * @typedef {{name: string, org: string | null, callsRequested: number, responsesGiven: number}} MemberStats
 * @typedef {{id: string, name: string, role: string, org: string | null, banned: boolean}} AdminMember
 * @typedef {{latestVersion: string, downloadUrl: string}} VersionInfo
 * @typedef {{status: string, token?: string, name?: string, reason?: string}} LoginPollResult
 */

/** A reply from the server with a status outside 200-299. */
export class ApiError extends Error {
  /**
   * @param {string} message
   * @param {number} status
   * @param {{retryAfter?: number, code?: string}} [details]
   */
  constructor(message, status, details = {}) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    /** @type {number | undefined} */
    this.retryAfter;
    /** @type {string | undefined} */
    this.code;
    if (details.retryAfter !== undefined) this.retryAfter = details.retryAfter;
    if (details.code !== undefined) this.code = details.code;
  }
}

/**
 * @param {string} text
 * @returns {{value: any} | null} null when the text is not JSON
 */
function tryParseJson(text) {
  try {
    return { value: JSON.parse(text) };
  } catch {
    return null;
  }
}

/**
 * The server address followed directly by the path. A stored address that is not an
 * absolute http(s) address fails here like a request without a reply; a relative one
 * would otherwise be sent, with the token, to the app's own origin.
 * @param {string} serverUrl
 * @param {string} path
 */
function requestAddress(serverUrl, path) {
  const address = serverUrl + path;
  let url;
  try {
    url = new URL(address);
  } catch {
    throw new TypeError(`not a server address: ${serverUrl}`);
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') {
    throw new TypeError(`not a server address: ${serverUrl}`);
  }
  return address;
}

/**
 * @param {unknown} value
 * @returns {value is Record<string, any>}
 */
function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/**
 * Sends one request with the stored sign-in and resolves with the parsed JSON reply.
 * A failed reply rejects with an ApiError; no reply at all rejects with the
 * transport's own error (a TypeError from fetch).
 * @param {string} path appended to the server address as it is
 * @param {{method?: string, body?: string}} [options]
 * @returns {Promise<any>}
 */
export async function apiRequest(path, options = {}) {
  const { serverUrl, token } = loadServerSettings();
  const reply = await fetch(requestAddress(serverUrl, path), {
    method: options.method ?? 'GET',
    headers: {
      'Content-Type': 'application/json',
      Authorization: `Bearer ${token}`,
    },
    body: options.body,
  });
  const text = await reply.text();
  if (reply.ok) return JSON.parse(text);

  const parsed = tryParseJson(text);
  let body;
  if (parsed === null) body = { error: reply.statusText };
  else body = isObject(parsed.value) ? parsed.value : {};
  const message =
    body.error !== undefined && body.error !== null ? String(body.error) : `HTTP ${reply.status}`;
  throw new ApiError(message, reply.status, { retryAfter: body.retryAfter, code: body.code });
}

/** @param {unknown} value */
function jsonBody(value) {
  return JSON.stringify(value);
}

// Ids come from the server; encoding keeps them inside their path segment.
/** @param {string | number} id */
function segment(id) {
  return encodeURIComponent(String(id));
}

/**
 * The sign-in poll: a plain request without the session headers.
 * A 403 whose body says "denied" is an answer, not a failure.
 * @param {string} state
 * @returns {Promise<LoginPollResult>}
 */
export async function pollDiscordLogin(state) {
  const { serverUrl } = loadServerSettings();
  const reply = await fetch(
    requestAddress(serverUrl, `/auth/discord/poll?state=${encodeURIComponent(state)}`),
  );
  const text = await reply.text();
  if (reply.status === 403) {
    const parsed = tryParseJson(text);
    if (parsed !== null && isObject(parsed.value) && parsed.value.status === 'denied') {
      return /** @type {LoginPollResult} */ (parsed.value);
    }
  }
  if (!reply.ok) throw new Error(`HTTP ${reply.status}`);
  return JSON.parse(text);
}

/** The server API's requests, one per operation. */
export const serverApi = {
  /**
   * Address of the Discord sign-in start, opened in the browser; no request is made.
   * @param {string} state
   */
  discordLoginUrl(state) {
    return `${loadServerSettings().serverUrl}/auth/discord/start?state=${encodeURIComponent(state)}`;
  },
  pollDiscordLogin,
  /** @returns {Promise<MemberProfile>} */
  me() {
    return apiRequest('/api/me');
  },
  /** @param {string | null} org */
  setMyOrg(org) {
    return apiRequest('/api/me/org', { method: 'PATCH', body: jsonBody({ org }) });
  },
  /** @returns {Promise<Call[]>} */
  listCalls() {
    return apiRequest('/api/zelk');
  },
  /** @returns {Promise<Call>} */
  createCall() {
    return apiRequest('/api/zelk', { method: 'POST' });
  },
  /** @param {string} callId */
  respond(callId) {
    return apiRequest(`/api/zelk/${segment(callId)}/respond`, { method: 'POST' });
  },
  /**
   * @param {string} callId
   * @param {string} text
   * @param {string} lang
   */
  addMessage(callId, text, lang) {
    return apiRequest(`/api/zelk/${segment(callId)}/message`, {
      method: 'POST',
      body: jsonBody({ text, lang }),
    });
  },
  /**
   * @param {string} callId
   * @param {Record<string, boolean>} validations
   */
  close(callId, validations) {
    return apiRequest(`/api/zelk/${segment(callId)}/close`, {
      method: 'POST',
      body: jsonBody({ validations }),
    });
  },
  /**
   * @param {string} search
   * @returns {Promise<MemberStats[]>}
   */
  stats(search) {
    return apiRequest(`/api/stats?search=${encodeURIComponent(search)}`);
  },
  /**
   * @param {string} search
   * @returns {Promise<AdminMember[]>}
   */
  adminListMembers(search) {
    return apiRequest(`/api/admin/members?search=${encodeURIComponent(search)}`);
  },
  /**
   * @param {string} memberId
   * @param {{org?: string | null, banned?: boolean, role?: string}} changes
   */
  adminUpdateMember(memberId, changes) {
    return apiRequest(`/api/admin/members/${segment(memberId)}`, {
      method: 'PATCH',
      body: jsonBody(changes),
    });
  },
  adminResetStats() {
    return apiRequest('/api/admin/reset-stats', { method: 'POST' });
  },
};

/**
 * WebSocket address of the live feed: "wss:" for an https server, else "ws:",
 * path "/ws", the other query parameters kept and `token` set. Throws for an
 * address that is not absolute or has no host.
 * @param {{serverUrl: string, token: string}} settings
 */
export function liveFeedUrl(settings) {
  const server = new URL(settings.serverUrl);
  if (!server.host) throw new TypeError(`not a server address: ${settings.serverUrl}`);
  const scheme = server.protocol === 'https:' ? 'wss:' : 'ws:';
  const tokenParam = `token=${encodeURIComponent(settings.token)}`;
  const params = server.search ? server.search.slice(1).split('&') : [];
  const kept = [];
  let placed = false;
  for (const param of params) {
    if (param === '') continue;
    if (paramName(param) === 'token') {
      if (!placed) kept.push(tokenParam);
      placed = true;
    } else {
      kept.push(param);
    }
  }
  if (!placed) kept.push(tokenParam);
  return `${scheme}//${server.host}/ws?${kept.join('&')}`;
}

/** @param {string} param */
function paramName(param) {
  const raw = param.split('=', 1)[0].replace(/\+/g, ' ');
  try {
    return decodeURIComponent(raw);
  } catch {
    return raw;
  }
}
