// @vitest-environment-options {"settings":{"fetch":{"disableSameOriginPolicy":true}}}
// The server API client against the stand-in organisation server over loopback.
// happy-dom's same-origin check is off here: the stand-in sends no CORS headers.
import { spawn } from 'node:child_process';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import {
  ApiError,
  liveFeedUrl,
  loadServerSettings,
  saveServerSettings,
  serverApi,
} from '../src/shared/messageLines.js';
import { capturePageConsole } from './helpers/pageConsole.js';

const serverScript = path.join(
  path.dirname(fileURLToPath(import.meta.url)),
  '..',
  '..',
  'tests',
  'server',
  'server.js',
);

let child;
let base;

function startServer() {
  return new Promise((resolve, reject) => {
    child = spawn(process.execPath, [serverScript, '--port', '0'], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    let err = '';
    child.stderr.on('data', (d) => (err += d));
    child.stdout.on('data', (d) => {
      out += d;
      const newline = out.indexOf('\n');
      if (newline >= 0) resolve(JSON.parse(out.slice(0, newline)).port);
    });
    child.on('exit', (code) => reject(new Error(`stand-in server exited with ${code}: ${err}`)));
    child.on('error', reject);
  });
}

/** A control call of the stand-in, made outside the page. */
function control(method, path, body) {
  return new Promise((resolve, reject) => {
    const text = body === undefined ? undefined : JSON.stringify(body);
    const req = http.request(
      `${base}${path}`,
      { method, headers: { 'Content-Type': 'application/json' } },
      (res) => {
        let data = '';
        res.on('data', (d) => (data += d));
        res.on('end', () => {
          if (res.statusCode >= 400) reject(new Error(`${method} ${path}: ${res.statusCode} ${data}`));
          else resolve(data ? JSON.parse(data) : null);
        });
      },
    );
    req.on('error', reject);
    req.end(text);
  });
}

async function signInAs(member) {
  const { token } = await control('POST', '/__test/sessions', { member });
  saveServerSettings({ serverUrl: base, token });
  return token;
}

async function failure(promise) {
  try {
    await promise;
  } catch (err) {
    return err;
  }
  throw new Error('expected the operation to fail');
}

beforeAll(async () => {
  const port = await startServer();
  base = `http://127.0.0.1:${port}`;
});

afterAll(() => {
  child?.kill();
});

// Each failed reply prints a line on the page's console; a test takes what it provokes.
let pageConsole;
beforeEach(() => {
  pageConsole = capturePageConsole();
});
afterEach(() => {
  pageConsole.restore();
  expect(pageConsole.take(), 'page console lines no test expected').toEqual([]);
});

describe('serverApi against the stand-in server', () => {
  beforeAll(async () => {
    localStorage.clear();
    await control('POST', '/__test/reset');
  });

  let callId;

  it('reads the signed-in member', async () => {
    await signInAs('m-boris');
    await expect(serverApi.me()).resolves.toMatchObject({
      id: 'm-boris',
      name: 'Boris',
      org: 'BRAVO',
      role: 'member',
    });
  });

  it('raises a call, finds it open, and gets the same call on a second raise', async () => {
    await expect(serverApi.listCalls()).resolves.toEqual([]);
    const call = await serverApi.createCall();
    callId = call.id;
    expect(call.requester).toMatchObject({ id: 'm-boris', name: 'Boris' });
    expect((await serverApi.createCall()).id).toBe(callId);
    const open = await serverApi.listCalls();
    expect(open.map((c) => c.id)).toEqual([callId]);
  });

  it('adds a message line that the list then shows', async () => {
    await serverApi.addMessage(callId, 'Two fighters near the gate', 'en');
    const [call] = await serverApi.listCalls();
    expect(call.message).toBe('Two fighters near the gate');
    expect(call.messageLang).toBe('en');
  });

  it('lets another member answer the call', async () => {
    await signInAs('m-chloe');
    await serverApi.respond(callId);
    const [call] = await serverApi.listCalls();
    expect(call.responses.map((r) => r.member.id)).toEqual(['m-chloe']);
  });

  it('changes the own group', async () => {
    await serverApi.setMyOrg('DELTA');
    await expect(serverApi.me()).resolves.toMatchObject({ org: 'DELTA' });
  });

  it('closes the own call with validations, after which answering it fails as closed', async () => {
    await signInAs('m-boris');
    await serverApi.close(callId, { 'm-chloe': true });
    await expect(serverApi.listCalls()).resolves.toEqual([]);
    const err = await failure(serverApi.respond(callId));
    expect(err).toBeInstanceOf(ApiError);
    expect(err.status === 409 || (err.status === 404 && /call/i.test(err.message))).toBe(true);
    expect(pageConsole.take()).toEqual([
      `POST ${base}/api/zelk/${callId}/respond ${err.status} (${http.STATUS_CODES[err.status]})`,
    ]);
  });

  it('searches the statistics with an encoded search text', async () => {
    const rows = await serverApi.stats('Chloé');
    expect(rows.map((r) => r.name)).toEqual(['Chloé']);
    expect(rows[0].responsesGiven).toBe(1);
    const everyone = await serverApi.stats('');
    expect(everyone.length).toBeGreaterThanOrEqual(3);
  });

  it('administers members as an admin, and a banned member is told so', async () => {
    await expect(serverApi.adminListMembers('')).rejects.toMatchObject({ status: 403 });
    expect(pageConsole.take()).toEqual([`GET ${base}/api/admin/members?search= 403 (Forbidden)`]);
    await signInAs('m-ana');
    const members = await serverApi.adminListMembers('bor');
    expect(members.map((m) => m.id)).toEqual(['m-boris']);
    await serverApi.adminUpdateMember('m-boris', { banned: true });
    await serverApi.adminUpdateMember('m-chloe', { org: null });

    const anaToken = loadServerSettings().token;
    await signInAs('m-boris');
    const err = await failure(serverApi.me());
    expect(err).toBeInstanceOf(ApiError);
    expect(err.status).toBe(403);
    expect(err.message).toMatch(/banned/i);
    expect(pageConsole.take()).toEqual([`GET ${base}/api/me 403 (Forbidden)`]);

    saveServerSettings({ serverUrl: base, token: anaToken });
    await serverApi.adminUpdateMember('m-boris', { banned: false });
    await serverApi.adminResetStats();
    const rows = await serverApi.stats('');
    expect(rows.every((r) => r.callsRequested === 0 && r.responsesGiven === 0)).toBe(true);
  });

  it('reads a refused token as 401', async () => {
    saveServerSettings({ serverUrl: base, token: 'not-a-session-token' });
    await expect(serverApi.me()).rejects.toMatchObject({ name: 'ApiError', status: 401 });
    expect(pageConsole.take()).toEqual([`GET ${base}/api/me 401 (Unauthorized)`]);
  });

  it('reads scripted failures: 429 with retryAfter and a 500 with an HTML body', async () => {
    await signInAs('m-boris');
    await control('POST', '/__test/script', {
      path: '/api/me',
      replies: [
        { status: 429, body: { error: 'slow down', retryAfter: 3 } },
        { status: 500, text: '<html>broken</html>', contentType: 'text/html', statusText: 'Broken Here' },
      ],
    });
    await expect(serverApi.me()).rejects.toMatchObject({ status: 429, message: 'slow down', retryAfter: 3 });
    await expect(serverApi.me()).rejects.toMatchObject({ status: 500, message: 'Broken Here' });
    await expect(serverApi.me()).resolves.toMatchObject({ id: 'm-boris' });
    expect(pageConsole.take()).toEqual([
      `GET ${base}/api/me 429 (Too Many Requests)`,
      `GET ${base}/api/me 500 (Broken Here)`,
    ]);
  });

  it('follows a Discord sign-in through its poll to the new session', async () => {
    const state = 'state with spaces & more';
    await new Promise((resolve, reject) =>
      http.get(serverApi.discordLoginUrl(state), (res) => res.resume().on('end', resolve)).on('error', reject),
    );
    await expect(serverApi.pollDiscordLogin(state)).resolves.toEqual({ status: 'pending' });
    await control('POST', `/__test/sign-ins/${encodeURIComponent(state)}`, { member: 'm-chloe' });
    const done = await serverApi.pollDiscordLogin(state);
    expect(done).toMatchObject({ status: 'done', name: 'Chloé' });
    saveServerSettings({ serverUrl: base, token: done.token });
    await expect(serverApi.me()).resolves.toMatchObject({ id: 'm-chloe' });
    const later = await failure(serverApi.pollDiscordLogin(state));
    expect(later).not.toBeInstanceOf(ApiError);
    expect(later.message).toBe('HTTP 404');
    expect(pageConsole.take()).toEqual([
      `GET ${base}/auth/discord/poll?state=${encodeURIComponent(state)} 404 (Not Found)`,
    ]);
  });

  it('resolves a refused sign-in with its reason', async () => {
    const state = 'refused-state';
    await new Promise((resolve, reject) =>
      http.get(serverApi.discordLoginUrl(state), (res) => res.resume().on('end', resolve)).on('error', reject),
    );
    await control('POST', `/__test/sign-ins/${state}`, { deny: 'not_member' });
    await expect(serverApi.pollDiscordLogin(state)).resolves.toMatchObject({
      status: 'denied',
      reason: 'not_member',
    });
    // A refusal is an answer to the page, yet the web view still reports the 403.
    expect(pageConsole.take()).toEqual([`GET ${base}/auth/discord/poll?state=${state} 403 (Forbidden)`]);
  });

  it('gives a live feed address on the same host and port', () => {
    const url = new URL(liveFeedUrl({ serverUrl: base, token: 'a b' }));
    expect(url.protocol).toBe('ws:');
    expect(url.host).toBe(new URL(base).host);
    expect(url.pathname).toBe('/ws');
    expect(url.searchParams.get('token')).toBe('a b');
  });
});
