// The server's state: members, sessions, calls, sign-ins and statistics, rebuilt from the seed on reset.
import { EventEmitter } from 'node:events';
import { createHash, randomBytes } from 'node:crypto';
import { HttpError } from './http.js';

export const LANGUAGES = ['en', 'es', 'fr', 'de', 'ru'];
export const DEFAULT_ORGS = ['ALFA', 'BRAVO', 'CHARLIE', 'DELTA', 'ECHO'];
const MAX_LINE_LENGTH = 500;

const ACCESS_ERRORS = {
  missing_role: "the Discord account lacks the organisation's access role",
  not_member: "the Discord account is not a member of the organisation's Discord server",
};

const hashToken = (token) => createHash('sha256').update(token).digest('hex');

const isPlainObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Checks a seed and fills in defaults; throws with a readable message on a bad seed.
export function normaliseSeed(raw) {
  if (!isPlainObject(raw)) throw new Error('seed must be a JSON object');
  const orgs = raw.orgs ?? DEFAULT_ORGS;
  if (!Array.isArray(orgs) || orgs.length === 0 || !orgs.every((o) => typeof o === 'string' && o !== '')) {
    throw new Error('seed "orgs" must be a list of non-empty codes');
  }
  if (!Array.isArray(raw.members) || raw.members.length === 0) throw new Error('seed needs a "members" list');
  const ids = new Set();
  const tokens = new Set();
  const members = raw.members.map((m, i) => {
    const where = `seed member ${i}`;
    if (!isPlainObject(m)) throw new Error(`${where} must be an object`);
    if (typeof m.id !== 'string' || m.id === '' || /[/?#\s]/.test(m.id)) throw new Error(`${where}: "id" must be a plain text`);
    if (ids.has(m.id)) throw new Error(`${where}: duplicate id ${m.id}`);
    ids.add(m.id);
    if (typeof m.name !== 'string' || m.name === '') throw new Error(`${where}: "name" is required`);
    const org = m.org ?? null;
    if (org !== null && !orgs.includes(org)) throw new Error(`${where}: unknown org ${org}`);
    if (m.seedToken !== undefined) {
      if (typeof m.seedToken !== 'string' || m.seedToken.length < 16) throw new Error(`${where}: "seedToken" needs 16 characters or more`);
      if (tokens.has(m.seedToken)) throw new Error(`${where}: duplicate seedToken`);
      tokens.add(m.seedToken);
    }
    return {
      id: m.id,
      name: m.name,
      role: typeof m.role === 'string' ? m.role : 'member',
      org,
      banned: m.banned === true,
      access: m.access ?? 'ok',
      callsRequested: Number.isInteger(m.callsRequested) ? m.callsRequested : 0,
      responsesGiven: Number.isInteger(m.responsesGiven) ? m.responsesGiven : 0,
      seedToken: m.seedToken,
    };
  });
  const version = raw.version ?? { latestVersion: '1.0.0', downloadUrl: 'https://example.org/vorn-zelk/setup.exe' };
  const messageIntervalMs = raw.messageIntervalMs ?? 2000;
  if (!Number.isInteger(messageIntervalMs) || messageIntervalMs < 0) throw new Error('seed "messageIntervalMs" must be a whole number');
  return { orgs, members, version, messageIntervalMs };
}

export class Store extends EventEmitter {
  constructor(seed) {
    super();
    this.seed = seed;
    this.reset();
  }

  reset() {
    const { members, messageIntervalMs, version } = this.seed;
    this.members = new Map(members.map(({ seedToken, ...m }) => [m.id, { ...m, tokenHash: null }]));
    this.sessions = new Map(); // token hash -> member id
    this.endedSessions = new Set(); // token hashes replaced by a newer sign-in
    this.calls = new Map();
    this.callCount = 0;
    this.signIns = new Map();
    this.messageIntervalMs = messageIntervalMs;
    this.version = { ...version };
    for (const m of members) if (m.seedToken) this.#bindSession(m.id, m.seedToken);
  }

  get orgs() {
    return this.seed.orgs;
  }

  // ---- sessions

  #bindSession(memberId, token) {
    const member = this.members.get(memberId);
    if (member.tokenHash) {
      this.sessions.delete(member.tokenHash);
      this.endedSessions.add(member.tokenHash);
    }
    member.tokenHash = hashToken(token);
    this.sessions.set(member.tokenHash, memberId);
  }

  // One session per member: a new one ends the old token.
  issueSession(memberId) {
    this.member(memberId);
    const token = randomBytes(24).toString('base64url');
    this.#bindSession(memberId, token);
    this.emit('sessions-changed');
    return token;
  }

  // The member behind a token, or an HttpError that says why not.
  authenticate(token) {
    if (!token) throw new HttpError(401, 'missing token');
    const hash = hashToken(token);
    const memberId = this.sessions.get(hash);
    if (!memberId) {
      throw new HttpError(401, this.endedSessions.has(hash) ? 'session ended: signed in elsewhere' : 'invalid token');
    }
    const member = this.members.get(memberId);
    if (member.banned) throw new HttpError(403, 'member is banned');
    if (member.access !== 'ok') {
      throw new HttpError(403, ACCESS_ERRORS[member.access] ?? 'no access', { code: member.access });
    }
    return member;
  }

  // For the live feed: is the socket's session still good?
  sessionStillValid(tokenHash) {
    const member = this.members.get(this.sessions.get(tokenHash));
    return Boolean(member && !member.banned && member.access === 'ok');
  }

  hashOf(token) {
    return hashToken(token);
  }

  // ---- members

  member(id) {
    const member = this.members.get(id);
    if (!member) throw new HttpError(404, 'member not found');
    return member;
  }

  ref(id) {
    return { id, name: this.members.get(id).name };
  }

  profile(m) {
    return { id: m.id, name: m.name, org: m.org, role: m.role };
  }

  adminRecord(m) {
    return { id: m.id, name: m.name, role: m.role, org: m.org, banned: m.banned };
  }

  #search(text) {
    const needle = (text ?? '').trim().normalize('NFC').toLowerCase();
    return [...this.members.values()].filter((m) => m.name.normalize('NFC').toLowerCase().includes(needle));
  }

  #checkOrg(org, allowNull) {
    if (org === null && allowNull) return;
    if (!this.orgs.includes(org)) throw new HttpError(400, `org must be one of ${this.orgs.join(', ')}${allowNull ? ' or null' : ''}`);
  }

  setOwnOrg(member, body) {
    if (!isPlainObject(body) || !('org' in body)) throw new HttpError(400, 'body needs "org"');
    this.#checkOrg(body.org, true);
    member.org = body.org;
    return this.profile(member);
  }

  listMembers(search) {
    return this.#search(search).map((m) => this.adminRecord(m));
  }

  updateMember(id, changes) {
    const member = this.member(id);
    if (!isPlainObject(changes)) throw new HttpError(400, 'body must be an object');
    const known = ['org', 'banned'];
    const keys = Object.keys(changes);
    if (keys.length === 0 || keys.some((k) => !known.includes(k))) throw new HttpError(400, 'changes may hold "org" and "banned" only');
    if ('org' in changes) this.#checkOrg(changes.org, true);
    if ('banned' in changes && typeof changes.banned !== 'boolean') throw new HttpError(400, '"banned" must be true or false');
    Object.assign(member, changes);
    if ('banned' in changes) this.emit('sessions-changed');
    return this.adminRecord(member);
  }

  // Test-only edits, including fields the admin API cannot reach.
  patchMember(id, changes) {
    const member = this.member(id);
    if (!isPlainObject(changes)) throw new HttpError(400, 'body must be an object');
    for (const [key, value] of Object.entries(changes)) {
      if (key === 'org') this.#checkOrg(value, true);
      else if (key === 'banned' && typeof value !== 'boolean') throw new HttpError(400, '"banned" must be a boolean');
      else if (['name', 'role', 'access'].includes(key) && (typeof value !== 'string' || value === '')) throw new HttpError(400, `"${key}" must be a text`);
      else if (['callsRequested', 'responsesGiven'].includes(key) && !Number.isInteger(value)) throw new HttpError(400, `"${key}" must be a whole number`);
      else if (!['org', 'banned', 'name', 'role', 'access', 'callsRequested', 'responsesGiven'].includes(key)) throw new HttpError(400, `unknown field ${key}`);
      member[key] = value;
    }
    this.emit('sessions-changed');
    return { ...this.adminRecord(member), access: member.access };
  }

  stats(search) {
    return this.#search(search)
      .sort((a, b) => b.responsesGiven - a.responsesGiven || b.callsRequested - a.callsRequested || a.name.localeCompare(b.name))
      .map((m) => ({ name: m.name, org: m.org, callsRequested: m.callsRequested, responsesGiven: m.responsesGiven }));
  }

  resetStats() {
    for (const m of this.members.values()) {
      m.callsRequested = 0;
      m.responsesGiven = 0;
    }
  }

  // ---- calls

  callRecord(call) {
    return {
      id: call.id,
      status: call.status,
      createdAt: call.createdAt,
      requester: this.ref(call.requesterId),
      responses: call.responderIds.map((id) => ({ member: this.ref(id) })),
      message: call.lines.join('\n'),
      messageLang: call.messageLang,
      translations: structuredClone(call.translations),
    };
  }

  #call(id, { open = true } = {}) {
    const call = this.calls.get(id);
    if (!call) throw new HttpError(404, 'call not found');
    if (open && call.status !== 'open') throw new HttpError(409, 'call is already closed');
    return call;
  }

  listOpenCalls() {
    return [...this.calls.values()].filter((c) => c.status === 'open').map((c) => this.callRecord(c));
  }

  // Gives the member's open call when there is one, else opens a new call.
  createCall(member) {
    const open = [...this.calls.values()].find((c) => c.status === 'open' && c.requesterId === member.id);
    if (open) return { created: false, call: this.callRecord(open) };
    this.callCount += 1;
    const call = {
      id: `c${this.callCount}`,
      status: 'open',
      createdAt: new Date().toISOString(),
      requesterId: member.id,
      responderIds: [],
      lines: [],
      messageLang: null,
      translations: {},
      lastLineAt: -Infinity,
      validations: null,
    };
    this.calls.set(call.id, call);
    member.callsRequested += 1;
    const record = this.callRecord(call);
    this.emit('feed', { type: 'zelk:new', call: record });
    return { created: true, call: record };
  }

  respond(member, id) {
    const call = this.#call(id);
    if (!call.responderIds.includes(member.id)) {
      call.responderIds.push(member.id);
      member.responsesGiven += 1;
      this.emit('feed', {
        type: 'zelk:response',
        callId: call.id,
        requesterId: call.requesterId,
        response: { member: this.ref(member.id) },
      });
    }
    return this.callRecord(call);
  }

  addMessage(member, id, body) {
    const call = this.#call(id);
    if (call.requesterId !== member.id) throw new HttpError(403, 'only the member who raised the call can add message lines');
    if (!isPlainObject(body) || typeof body.text !== 'string') throw new HttpError(400, 'body needs "text"');
    if (!LANGUAGES.includes(body.lang)) throw new HttpError(400, `"lang" must be one of ${LANGUAGES.join(', ')}`);
    // A line feed inside a line would shift every later line number, so lines are kept on one line.
    const text = body.text.replace(/\s*[\r\n]+\s*/g, ' ');
    if (text.trim() === '') throw new HttpError(400, '"text" is empty');
    if (text.length > MAX_LINE_LENGTH) throw new HttpError(400, `"text" is longer than ${MAX_LINE_LENGTH} characters`);
    const waitMs = call.lastLineAt + this.messageIntervalMs - Date.now();
    if (waitMs > 0) {
      throw new HttpError(429, 'too many message lines, slow down', { retryAfter: Math.ceil(waitMs / 1000) });
    }
    call.lastLineAt = Date.now();
    call.lines.push(text);
    call.messageLang = body.lang;
    for (const list of Object.values(call.translations)) list.push(null);
    this.emit('feed', { type: 'zelk:message', callId: call.id, message: call.lines.join('\n'), messageLang: call.messageLang });
    return this.callRecord(call);
  }

  close(member, id, body) {
    const call = this.#call(id);
    if (call.requesterId !== member.id && member.role !== 'admin') {
      throw new HttpError(403, 'only the member who raised the call can close it');
    }
    const validations = isPlainObject(body) ? (body.validations ?? {}) : null;
    if (!isPlainObject(validations) || !Object.values(validations).every((v) => typeof v === 'boolean')) {
      throw new HttpError(400, '"validations" must map member ids to true or false');
    }
    call.status = 'closed';
    call.closedAt = new Date().toISOString();
    call.validations = validations;
    this.emit('feed', { type: 'zelk:closed', callId: call.id });
    return this.callRecord(call);
  }

  // Sets one line's translation; without a text it makes one up from the original line.
  setTranslation({ callId, line, lang, text }) {
    const call = this.#call(callId, { open: false });
    if (!Number.isInteger(line) || line < 0 || line >= call.lines.length) throw new HttpError(400, `"line" must be 0 to ${call.lines.length - 1}`);
    if (!LANGUAGES.includes(lang)) throw new HttpError(400, `"lang" must be one of ${LANGUAGES.join(', ')}`);
    if (text !== undefined && text !== null && typeof text !== 'string') throw new HttpError(400, '"text" must be a text or null');
    const list = call.translations[lang] ?? (call.translations[lang] = call.lines.map(() => null));
    list[line] = text === undefined ? `[${lang}] ${call.lines[line]}` : text;
    const record = this.callRecord(call);
    this.emit('feed', { type: 'zelk:translation', callId: call.id, translations: record.translations });
    return record;
  }

  // ---- sign-in through the stand-in for Discord

  startSignIn(state) {
    if (typeof state !== 'string' || state === '' || state.length > 200) throw new HttpError(400, 'state is required');
    this.signIns.set(state, { state, status: 'pending', startedAt: new Date().toISOString() });
  }

  // A finished sign-in hands its token out once; a refused one keeps answering "denied".
  pollSignIn(state) {
    const signIn = this.signIns.get(state);
    if (!signIn) throw new HttpError(404, 'unknown sign-in state');
    if (signIn.status === 'pending') return { status: 'pending' };
    if (signIn.status === 'denied') {
      throw new HttpError(403, `sign-in denied: ${signIn.reason}`, { status: 'denied', reason: signIn.reason });
    }
    this.signIns.delete(state);
    return { status: 'done', token: signIn.token, name: this.members.get(signIn.memberId).name };
  }

  finishSignIn(state, body) {
    const signIn = this.signIns.get(state);
    if (!signIn) throw new HttpError(404, 'unknown sign-in state');
    if (signIn.status !== 'pending') throw new HttpError(409, 'sign-in already finished');
    if (!isPlainObject(body)) throw new HttpError(400, 'body must be an object');
    if (typeof body.deny === 'string' && body.deny !== '') {
      Object.assign(signIn, { status: 'denied', reason: body.deny });
    } else if (typeof body.member === 'string') {
      const member = this.member(body.member);
      if (member.access !== 'ok') Object.assign(signIn, { status: 'denied', reason: member.access });
      else Object.assign(signIn, { status: 'done', memberId: member.id, token: this.issueSession(member.id) });
    } else {
      throw new HttpError(400, 'body needs "member" or "deny"');
    }
    return { state, status: signIn.status, reason: signIn.reason, member: signIn.memberId };
  }

  listSignIns() {
    return [...this.signIns.values()].map(({ state, status, startedAt, reason }) => ({ state, status, startedAt, reason }));
  }

  // Everything a test may want to check, without the session secrets.
  dump() {
    return {
      orgs: this.orgs,
      messageIntervalMs: this.messageIntervalMs,
      members: [...this.members.values()].map(({ tokenHash, ...m }) => ({ ...m, signedIn: tokenHash !== null })),
      calls: [...this.calls.values()].map((c) => ({ ...this.callRecord(c), closedAt: c.closedAt ?? null, validations: c.validations })),
    };
  }
}
