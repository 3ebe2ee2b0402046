// The pages call the API from the program's private origin; other origins get no CORS grant.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './support.js';

let srv;
before(async () => { srv = await startServer(); });
after(() => srv.stop());

test('a preflight from the pages is granted without a token', async () => {
  const reply = await fetch(`${srv.base}/api/zelk`, {
    method: 'OPTIONS',
    headers: { Origin: 'app://localhost', 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'authorization,content-type' },
  });
  assert.equal(reply.status, 204);
  assert.equal(reply.headers.get('access-control-allow-origin'), 'app://localhost');
  assert.match(reply.headers.get('access-control-allow-headers'), /Authorization/);
  assert.match(reply.headers.get('access-control-allow-methods'), /PATCH/);
});

test('answers to the pages carry the grant, errors included', async () => {
  const reply = await fetch(`${srv.base}/api/me`, { headers: { Origin: 'app://localhost' } });
  assert.equal(reply.status, 401);
  assert.equal(reply.headers.get('access-control-allow-origin'), 'app://localhost');
});

test('another origin gets no grant', async () => {
  for (const origin of ['https://evil.example', 'null', 'app://localhost.evil']) {
    const reply = await fetch(`${srv.base}/api/me`, { headers: { Origin: origin } });
    assert.equal(reply.headers.get('access-control-allow-origin'), null, origin);
  }
});

test('the control API grants no origin', async () => {
  const reply = await fetch(`${srv.base}/__test/state`, { headers: { Origin: 'app://localhost' } });
  assert.equal(reply.status, 403);
  assert.equal(reply.headers.get('access-control-allow-origin'), null);
});
