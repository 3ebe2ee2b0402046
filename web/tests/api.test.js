import http from 'node:http';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  ApiError,
  apiRequest,
  liveFeedUrl,
  pollDiscordLogin,
  saveServerSettings,
  serverApi,
} from '../src/shared/messageLines.js';
import { capturePageConsole } from './helpers/pageConsole.js';
import { closedPortUrl, startReplyServer } from './helpers/replyServer.js';

let server;
beforeAll(async () => {
  server = await startReplyServer();
});
afterAll(() => server.close());
beforeEach(() => {
  localStorage.clear();
  server.requests.length = 0;
  server.answerWith(() => ({ status: 200, body: { ok: true } }));
  saveServerSettings({ serverUrl: server.url, token: 'tok-123' });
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

function lastRequest() {
  expect(server.requests).toHaveLength(1);
  return server.requests[0];
}

// Web views reject a fetch without a reply with a TypeError; happy-dom with a
// DOMException named NetworkError.
function isTransportError(err) {
  return err instanceof TypeError || err?.name === 'NetworkError';
}

async function failure(promise) {
  try {
    await promise;
  } catch (err) {
    return err;
  }
  throw new Error('expected the operation to fail');
}

describe('serverApi requests', () => {
  it.each([
    // operation, arguments, method, path, body
    ['me', [], 'GET', '/api/me', ''],
    ['setMyOrg', ['ALPHA'], 'PATCH', '/api/me/org', '{"org":"ALPHA"}'],
    ['listCalls', [], 'GET', '/api/zelk', ''],
    ['createCall', [], 'POST', '/api/zelk', ''],
    ['respond', ['c1'], 'POST', '/api/zelk/c1/respond', ''],
    ['addMessage', ['c1', 'help "now"', 'es'], 'POST', '/api/zelk/c1/message', '{"text":"help \\"now\\"","lang":"es"}'],
    ['close', ['c1', { m1: true, m2: false }], 'POST', '/api/zelk/c1/close', '{"validations":{"m1":true,"m2":false}}'],
    ['close', [7, {}], 'POST', '/api/zelk/7/close', '{"validations":{}}'],
    ['stats', [''], 'GET', '/api/stats?search=', ''],
    ['stats', ['ana maría'], 'GET', '/api/stats?search=ana%20mar%C3%ADa', ''],
    ['adminListMembers', ['a&b=c'], 'GET', '/api/admin/members?search=a%26b%3Dc', ''],
    ['adminUpdateMember', ['m9', { org: null }], 'PATCH', '/api/admin/members/m9', '{"org":null}'],
    ['adminUpdateMember', ['m9', { banned: true }], 'PATCH', '/api/admin/members/m9', '{"banned":true}'],
    ['adminResetStats', [], 'POST', '/api/admin/reset-stats', ''],
  ])('%s %j sends %s %s', async (operation, args, method, path, body) => {
    await expect(serverApi[operation](...args)).resolves.toEqual({ ok: true });
    const request = lastRequest();
    expect([request.method, request.url, request.body]).toEqual([method, path, body]);
    expect(request.headers.authorization).toBe('Bearer tok-123');
    expect(request.headers['content-type']).toBe('application/json');
  });

  it('keeps an id from the server inside its path segment', async () => {
    await serverApi.respond('../../admin/reset-stats?x=');
    expect(lastRequest().url).toBe('/api/zelk/..%2F..%2Fadmin%2Freset-stats%3Fx%3D/respond');
  });

  it('joins the stored address and the path as they are, so a trailing "/" doubles', async () => {
    saveServerSettings({ serverUrl: `${server.url}/`, token: 't' });
    await serverApi.me();
    expect(lastRequest().url).toBe('//api/me');
  });

  it('reads the stored sign-in afresh for every request', async () => {
    await serverApi.me();
    saveServerSettings({ serverUrl: server.url, token: 'second' });
    await serverApi.me();
    expect(server.requests.map((r) => r.headers.authorization)).toEqual([
      'Bearer tok-123',
      'Bearer second',
    ]);
  });

  it('sends the Authorization header with an empty token too', async () => {
    saveServerSettings({ serverUrl: server.url, token: '' });
    const spy = vi.spyOn(globalThis, 'fetch');
    try {
      await serverApi.createCall();
      expect(spy.mock.calls[0][1].headers).toEqual({
        'Content-Type': 'application/json',
        Authorization: 'Bearer ',
      });
    } finally {
      spy.mockRestore();
    }
    // HTTP trims trailing white space off header values, so the wire carries "Bearer".
    expect(lastRequest().headers.authorization).toBe('Bearer');
  });

  it('builds the Discord sign-in address without a request', () => {
    saveServerSettings({ serverUrl: 'https://zelk.example.org', token: '' });
    expect(serverApi.discordLoginUrl('a b/c')).toBe(
      'https://zelk.example.org/auth/discord/start?state=a%20b%2Fc',
    );
    expect(server.requests).toHaveLength(0);
  });
});

describe('apiRequest replies', () => {
  it('resolves with the parsed JSON body of a 2xx reply', async () => {
    server.answerWith(() => ({ status: 201, body: [{ id: 'c1' }] }));
    await expect(apiRequest('/api/zelk', { method: 'POST' })).resolves.toEqual([{ id: 'c1' }]);
  });

  it('fails with a parse error, not an ApiError, when a 2xx body is not JSON', async () => {
    server.answerWith(() => ({ status: 200, body: '<html>ok</html>' }));
    const err = await failure(serverApi.me());
    expect(err).toBeInstanceOf(SyntaxError);
    expect(err).not.toBeInstanceOf(ApiError);
  });

  it.each([
    // status, reason phrase, body, expected message, retryAfter, code
    [429, undefined, { error: 'slow down', retryAfter: 3 }, 'slow down', 3, undefined],
    [403, undefined, { error: 'Member is BANNED' }, 'Member is BANNED', undefined, undefined],
    [403, undefined, { error: 'no role', code: 'missing_role' }, 'no role', undefined, 'missing_role'],
    [401, undefined, { code: 'not_member' }, 'HTTP 401', undefined, 'not_member'],
    [404, undefined, { error: null }, 'HTTP 404', undefined, undefined],
    [409, undefined, {}, 'HTTP 409', undefined, undefined],
    [500, undefined, '<html><body>Oops</body></html>', 'Internal Server Error', undefined, undefined],
    [502, 'Upstream Gone', '<h1>bad gateway</h1>', 'Upstream Gone', undefined, undefined],
    [500, undefined, 'null', 'HTTP 500', undefined, undefined],
    [400, undefined, '"just text"', 'HTTP 400', undefined, undefined],
    [401, undefined, '', 'Unauthorized', undefined, undefined],
  ])('status %i (%j) with body %j fails with ApiError %j', async (status, statusText, body, message, retryAfter, code) => {
    server.answerWith(() => ({ status, statusText, body }));
    const err = await failure(serverApi.me());
    expect(err).toBeInstanceOf(ApiError);
    expect(err).toBeInstanceOf(Error);
    expect(err.name).toBe('ApiError');
    expect(err.message).toBe(message);
    expect(err.status).toBe(status);
    expect(err.retryAfter).toBe(retryAfter);
    expect(err.code).toBe(code);
    expect('retryAfter' in err).toBe(retryAfter !== undefined);
    expect('code' in err).toBe(code !== undefined);
    expect(pageConsole.take()).toEqual([
      `GET ${server.url}/api/me ${status} (${statusText ?? http.STATUS_CODES[status]})`,
    ]);
  });

  it('a request that gets no reply fails with the network error, not an ApiError', async () => {
    const address = await closedPortUrl();
    saveServerSettings({ serverUrl: address, token: 't' });
    const err = await failure(serverApi.listCalls());
    expect(isTransportError(err)).toBe(true);
    expect(err).not.toBeInstanceOf(ApiError);
    expect(pageConsole.takeHeadlines()).toEqual([
      `Error: connect ECONNREFUSED ${new URL(address).host}`,
    ]);
  });

  it.each(['zelk.example.org', '/api', 'app://localhost', 'file:///etc'])(
    'a stored address %j fails every request like a network error, sending nothing',
    async (serverUrl) => {
      saveServerSettings({ serverUrl, token: 't' });
      const spy = vi.spyOn(globalThis, 'fetch');
      try {
        for (const operation of [serverApi.me(), pollDiscordLogin('s')]) {
          const err = await failure(operation);
          expect(err).toBeInstanceOf(TypeError);
          expect(err).not.toBeInstanceOf(ApiError);
        }
        expect(spy).not.toHaveBeenCalled();
      } finally {
        spy.mockRestore();
      }
    },
  );
});

describe('pollDiscordLogin', () => {
  it('sends a plain GET with the encoded state and no session headers', async () => {
    server.answerWith(() => ({ status: 200, body: { status: 'pending' } }));
    await expect(pollDiscordLogin('st ate')).resolves.toEqual({ status: 'pending' });
    const request = lastRequest();
    expect([request.method, request.url]).toEqual(['GET', '/auth/discord/poll?state=st%20ate']);
    expect(request.headers.authorization).toBeUndefined();
    expect(request.headers['content-type']).toBeUndefined();
    expect(serverApi.pollDiscordLogin).toBe(pollDiscordLogin);
  });

  it.each([
    // status, body, resolves with (or null), error message
    [200, { status: 'done', token: 'new', name: 'Ana' }, { status: 'done', token: 'new', name: 'Ana' }, null],
    [403, { status: 'denied', reason: 'not_member' }, { status: 'denied', reason: 'not_member' }, null],
    [403, { status: 'denied', reason: 'missing_role' }, { status: 'denied', reason: 'missing_role' }, null],
    [403, { error: 'forbidden' }, null, 'HTTP 403'],
    [403, '<html>forbidden</html>', null, 'HTTP 403'],
    [403, 'null', null, 'HTTP 403'],
    [404, { status: 'denied' }, null, 'HTTP 404'],
    [500, 'boom', null, 'HTTP 500'],
  ])('status %i with %j', async (status, body, resolved, message) => {
    server.answerWith(() => ({ status, body }));
    if (resolved) {
      await expect(pollDiscordLogin('s')).resolves.toEqual(resolved);
    } else {
      const err = await failure(pollDiscordLogin('s'));
      expect(err).not.toBeInstanceOf(ApiError);
      expect(err.message).toBe(message);
    }
    const printed = status === 200 ? [] : [`GET ${server.url}/auth/discord/poll?state=s ${status} (${http.STATUS_CODES[status]})`];
    expect(pageConsole.take()).toEqual(printed);
  });
});

describe('liveFeedUrl', () => {
  it.each([
    ['https://zelk.example.org/base/path?room=7&x=a%20b', 'a+b c/é', 'wss://zelk.example.org/ws?room=7&x=a%20b&token=a%2Bb%20c%2F%C3%A9'],
    ['http://127.0.0.1:8080', 'tok', 'ws://127.0.0.1:8080/ws?token=tok'],
    ['http://127.0.0.1:8080/', '', 'ws://127.0.0.1:8080/ws?token='],
    ['https://zelk.example.org:8443/api?token=old&x=1&token=older', 'new', 'wss://zelk.example.org:8443/ws?token=new&x=1'],
    ['https://zelk.example.org/#frag', 't', 'wss://zelk.example.org/ws?token=t'],
    ['HTTPS://Zelk.Example.ORG', 't', 'wss://zelk.example.org/ws?token=t'],
    ['ftp://files.example.org', 't', 'ws://files.example.org/ws?token=t'],
  ])('%s with token %j gives %s', (serverUrl, token, expected) => {
    const url = liveFeedUrl({ serverUrl, token });
    expect(url).toBe(expected);
    expect(new URL(url).searchParams.get('token')).toBe(token);
  });

  it.each(['', 'zelk.example.org', '/relative', 'mailto:someone@example.org'])(
    'fails for %j, which is not a server address',
    (serverUrl) => {
      expect(() => liveFeedUrl({ serverUrl, token: 't' })).toThrow(TypeError);
    },
  );
});
