// The control API: scripted replies, the request log, reset, and who may use it.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { request as httpRequest } from 'node:http';
import { startServer } from './support.js';

const SEED = {
  members: [
    { id: 'm-admin', name: 'Ada', role: 'admin', org: 'ALFA' },
    { id: 'm-bo', name: 'Bo', role: 'member', org: 'BRAVO' },
  ],
};

let srv;
let bo;
before(async () => { srv = await startServer({ seed: SEED }); });
after(() => srv.stop());
beforeEach(async () => {
  await srv.reset();
  bo = await srv.signIn('m-bo');
});

const script = (path, replies, method) => srv.control('POST', '/script', { method, path, replies });
const raise = () => srv.api('POST', '/api/zelk', bo, '');

// node:http, for what fetch will not do: set Host, or keep a request open.
function rawRequest(method, path, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = httpRequest({ host: '127.0.0.1', port: srv.port, method, path, headers }, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, body: JSON.parse(text) }));
    });
    req.on('error', reject);
    req.end();
  });
}

describe('scripted replies', () => {
  test('503, 503, then the real 201; the log shows three attempts in order', async () => {
    await script('/api/zelk', [503, 503], 'POST');
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push((await raise()).status);
    assert.deepEqual(statuses, [503, 503, 201]);
    const log = await srv.control('GET', '/requests?path=/api/zelk');
    assert.equal(log.length, 3);
    for (let i = 1; i < log.length; i++) assert.ok(log[i].time > log[i - 1].time && log[i].seq > log[i - 1].seq);
    assert.ok(log.some((e) => !Number.isInteger(e.time)), 'arrival times carry fractions of a millisecond');
    assert.ok(Math.abs(log[0].time - Date.now()) < 5000);
  });

  const steps = [
    ['an empty 201', { status: 201 }, 201, '', ''],
    ['a 201 with an empty text', { status: 201, text: '' }, 201, '', 'text/plain; charset=utf-8'],
    ['a JSON body', { status: 429, body: { error: 'slow down', retryAfter: 3 } }, 429, '{"error":"slow down","retryAfter":3}', 'application/json; charset=utf-8'],
    ['a default error body', { status: 404 }, 404, '{"error":"Not Found"}', 'application/json; charset=utf-8'],
    ['a non-JSON body', { status: 500, text: '<html>down</html>', contentType: 'text/html' }, 500, '<html>down</html>', 'text/html'],
    ['a JSON body that is not an object', { status: 200, body: 'plain string' }, 200, '"plain string"', 'application/json; charset=utf-8'],
  ];
  for (const [name, step, status, text, type] of steps) {
    test(`a reply with ${name}`, async () => {
      await script('/api/me', [step]);
      const reply = await srv.api('GET', '/api/me', bo);
      assert.equal(reply.status, status);
      assert.equal(reply.text, text);
      assert.equal(reply.headers.get('content-type') ?? '', type);
    });
  }

  test('reason phrase and headers of a reply', async () => {
    await script('/api/me', [{ status: 500, statusText: 'Broken Thing', text: 'x', headers: { 'X-Test': 'yes' } }, { status: 502 }]);
    const first = await srv.api('GET', '/api/me', bo);
    assert.equal(first.statusText, 'Broken Thing');
    assert.equal(first.headers.get('x-test'), 'yes');
    assert.equal((await srv.api('GET', '/api/me', bo)).statusText, 'Bad Gateway');
  });

  test('"times" repeats a step, then the real handler answers', async () => {
    await script('/api/me', [{ status: 503, times: 3 }]);
    const statuses = [];
    for (let i = 0; i < 4; i++) statuses.push((await srv.api('GET', '/api/me', bo)).status);
    assert.deepEqual(statuses, [503, 503, 503, 200]);
  });

  test('a script for one method leaves the others alone; steps queue up across calls', async () => {
    await script('/api/zelk', [500], 'GET');
    await script('/api/zelk', [501], 'GET');
    assert.equal((await raise()).status, 201);
    assert.equal((await srv.api('GET', '/api/zelk', bo)).status, 500);
    assert.equal((await srv.api('GET', '/api/zelk', bo)).status, 501);
    assert.equal((await srv.api('GET', '/api/zelk', bo)).status, 200);
  });

  test('scripts can be listed and cleared', async () => {
    await script('/api/me', [503, { delayMs: 10 }], 'GET');
    assert.deepEqual(await srv.control('GET', '/script'), [
      { method: 'GET', path: '/api/me', replies: [{ status: 503, times: 1 }, { delayMs: 10, times: 1 }] },
    ]);
    await srv.control('DELETE', '/script');
    assert.deepEqual(await srv.control('GET', '/script'), []);
    assert.equal((await srv.api('GET', '/api/me', bo)).status, 200);
  });

  test('a delay holds the reply back, then the real handler or the scripted status answers', async () => {
    await script('/api/me', [{ delayMs: 300 }, { delayMs: 200, status: 503 }]);
    let t = performance.now();
    assert.equal((await srv.api('GET', '/api/me', bo)).status, 200);
    assert.ok(performance.now() - t >= 290);
    t = performance.now();
    assert.equal((await srv.api('GET', '/api/me', bo)).status, 503);
    assert.ok(performance.now() - t >= 190);
  });

  test('a dropped connection gives no reply at all, and the request is still logged', async () => {
    await script('/api/zelk', [{ drop: true }], 'POST');
    await assert.rejects(raise(), TypeError);
    assert.equal((await srv.control('GET', '/requests?path=/api/zelk&method=POST')).length, 1);
    assert.equal((await raise()).status, 201);
  });

  test('a stall never answers; a reset ends the held connection', async () => {
    await script('/api/zelk', [{ stall: true }, { stall: true }]);
    const timedOut = fetch(`${srv.base}/api/zelk`, { method: 'POST', signal: AbortSignal.timeout(300) });
    await assert.rejects(timedOut, { name: 'TimeoutError' });
    const ended = new Promise((resolve) => {
      const req = httpRequest({ host: '127.0.0.1', port: srv.port, method: 'POST', path: '/api/zelk' });
      req.on('error', () => resolve('connection ended'));
      req.on('response', () => resolve('reply'));
      req.end();
    });
    await srv.control('GET', '/requests?path=/api/zelk&count=2&timeoutMs=2000');
    await srv.reset();
    assert.equal(await ended, 'connection ended');
  });

  for (const size of [1, 2, 1000, 11 * 1024 * 1024]) {
    test(`an oversized body of ${size} bytes is sent whole, with its length announced`, async () => {
      await script('/api/zelk', [{ oversize: size }], 'POST');
      const reply = await fetch(`${srv.base}/api/zelk`, { method: 'POST', headers: { Authorization: `Bearer ${bo}` } });
      assert.equal(reply.status, 200);
      assert.equal(reply.headers.get('content-length'), String(size));
      const body = Buffer.from(await reply.arrayBuffer());
      assert.equal(body.length, size);
      if (size >= 2) assert.equal(JSON.parse(body.toString()).length, size - 2);
    });
  }

  const badScripts = [
    ['no path', { replies: [503] }],
    ['a control path', { path: '/__test/reset', replies: [503] }],
    ['no replies', { path: '/api/me', replies: [] }],
    ['an unknown field', { path: '/api/me', replies: [{ status: 503, colour: 'red' }] }],
    ['a status out of range', { path: '/api/me', replies: [99] }],
    ['a negative delay', { path: '/api/me', replies: [{ delayMs: -1 }] }],
  ];
  for (const [name, body] of badScripts) {
    test(`a script with ${name} is refused`, async () => {
      const reply = await srv.request('POST', '/__test/script', { headers: { 'Content-Type': 'application/json' }, body });
      assert.equal(reply.status, 400);
      assert.deepEqual(await srv.control('GET', '/script'), []);
    });
  }
});

describe('request log', () => {
  test('method, path, raw address, query, headers and body of each request', async () => {
    await srv.request('POST', '/api/zelk/c9/message?x=1&search=ana%20mar%C3%ADa', {
      headers: { Authorization: `Bearer ${bo}`, 'Content-Type': 'application/json', 'X-Extra': 'yes' },
      body: '{"text":"hi","lang":"en"}',
    });
    const [entry] = await srv.control('GET', '/requests');
    assert.equal(entry.method, 'POST');
    assert.equal(entry.path, '/api/zelk/c9/message');
    assert.equal(entry.url, '/api/zelk/c9/message?x=1&search=ana%20mar%C3%ADa');
    assert.deepEqual(entry.query, { x: '1', search: 'ana maría' });
    assert.equal(entry.headers.authorization, `Bearer ${bo}`);
    assert.equal(entry.headers['content-type'], 'application/json');
    assert.equal(entry.headers['x-extra'], 'yes');
    assert.equal(entry.body, '{"text":"hi","lang":"en"}');
  });

  test('filters by path, method and sequence number; control calls are not logged', async () => {
    await srv.api('GET', '/api/me', bo);
    await raise();
    await srv.api('GET', '/api/zelk', bo);
    const all = await srv.control('GET', '/requests');
    assert.deepEqual(all.map((e) => `${e.method} ${e.path}`), ['GET /api/me', 'POST /api/zelk', 'GET /api/zelk']);
    assert.equal((await srv.control('GET', '/requests?method=get')).length, 2);
    assert.equal((await srv.control('GET', '/requests?path=/api/zelk')).length, 2);
    assert.deepEqual((await srv.control('GET', `/requests?since=${all[1].seq}`)).map((e) => e.path), ['/api/zelk']);
  });

  test('a read can wait for requests still to come', async () => {
    const waiting = srv.control('GET', '/requests?path=/api/me&count=2&timeoutMs=3000');
    setTimeout(() => srv.api('GET', '/api/me', bo), 50);
    setTimeout(() => srv.api('GET', '/api/me', bo), 100);
    assert.equal((await waiting).length, 2);
    const t = performance.now();
    assert.equal((await srv.control('GET', '/requests?path=/nothing&count=1&timeoutMs=200')).length, 0);
    assert.ok(performance.now() - t >= 190);
  });

  test('the log can be cleared', async () => {
    await srv.api('GET', '/api/me', bo);
    await srv.control('DELETE', '/requests');
    assert.deepEqual(await srv.control('GET', '/requests'), []);
  });

  test('a request body over 1 MiB is refused with 413 and still logged', async () => {
    const reply = await srv.api('POST', '/api/zelk', bo, 'x'.repeat(1024 * 1024 + 1));
    assert.equal(reply.status, 413);
    assert.equal((await srv.control('GET', '/requests?path=/api/zelk')).length, 1);
  });
});

describe('state control', () => {
  test('reset brings everything back to the seed', async () => {
    await srv.api('PATCH', '/api/me/org', bo, { org: 'ECHO' });
    await raise();
    await script('/api/me', [503]);
    await srv.control('PUT', '/files/x.bin', { size: 10 });
    await srv.control('PATCH', '/config', { messageIntervalMs: 9 });
    await srv.reset();
    const state = await srv.control('GET', '/state');
    assert.equal(state.members.find((m) => m.id === 'm-bo').org, 'BRAVO');
    assert.deepEqual(state.calls, []);
    assert.equal(state.messageIntervalMs, 2000);
    assert.deepEqual(await srv.control('GET', '/script'), []);
    assert.deepEqual(await srv.control('GET', '/requests'), []);
    assert.equal((await srv.request('GET', '/files/x.bin')).status, 404);
  });

  test('the state shows members and every call, closed ones too, but no session secret', async () => {
    const call = (await raise()).body;
    await srv.api('POST', `/api/zelk/${call.id}/close`, bo, { validations: {} });
    const state = await srv.control('GET', '/state');
    assert.equal(state.calls[0].status, 'closed');
    assert.equal(state.members.find((m) => m.id === 'm-bo').signedIn, true);
    assert.doesNotMatch(JSON.stringify(state), new RegExp(bo));
  });

  test('a member can be changed beyond what the admin API reaches', async () => {
    const changed = await srv.control('PATCH', '/members/m-bo', { name: 'Bob', access: 'not_member' });
    assert.equal(changed.name, 'Bob');
    const me = await srv.api('GET', '/api/me', bo);
    assert.equal(me.status, 403);
    assert.equal(me.body.code, 'not_member');
    await srv.control('PATCH', '/members/m-bo', { access: 'ok' });
    assert.equal((await srv.api('GET', '/api/me', bo)).body.name, 'Bob');
  });

  const badControl = [
    ['PATCH', '/__test/members/m-bo', { colour: 'red' }, 400],
    ['PATCH', '/__test/members/nobody', { name: 'x' }, 404],
    ['PATCH', '/__test/config', { messageIntervalMs: -5 }, 400],
    ['POST', '/__test/sessions', { member: 'nobody' }, 404],
    ['POST', '/__test/sessions', {}, 400],
    ['POST', '/__test/feed/close', { code: 1005 }, 400],
    ['GET', '/__test/nothing', undefined, 404],
    ['DELETE', '/__test/reset', undefined, 405],
  ];
  for (const [method, path, body, status] of badControl) {
    test(`${method} ${path} ${JSON.stringify(body ?? '')} is ${status}`, async () => {
      const reply = await srv.request(method, path, { headers: { 'Content-Type': 'application/json' }, body });
      assert.equal(reply.status, status);
      assert.equal(typeof reply.body.error, 'string');
    });
  }
});

describe('who may use the control API', () => {
  test('a Host that is not this machine is refused (a page on a rebound name)', async () => {
    const reply = await rawRequest('GET', '/__test/state', { Host: 'evil.example:80' });
    assert.equal(reply.status, 403);
    assert.equal((await rawRequest('GET', '/__test/state', { Host: `localhost:${srv.port}` })).status, 200);
  });

  test('a request from another origin is refused', async () => {
    const reply = await srv.request('POST', '/__test/reset', {
      headers: { 'Content-Type': 'application/json', Origin: 'http://evil.example' },
    });
    assert.equal(reply.status, 403);
  });

  test('a change without a JSON content type is refused, so no plain form can make it', async () => {
    const reply = await srv.request('POST', '/__test/sessions', {
      headers: { 'Content-Type': 'text/plain' },
      body: '{"member":"m-bo"}',
    });
    assert.equal(reply.status, 415);
  });
});
