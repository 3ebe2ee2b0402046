// Bearer tokens, sessions and the simulated Discord sign-in.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './support.js';

const SEED = {
  members: [
    { id: 'm-admin', name: 'Ada', role: 'admin', org: 'ALFA' },
    { id: 'm-bo', name: 'Bo', role: 'member', org: null },
    { id: 'm-banned', name: 'Ben', role: 'member', banned: true },
    { id: 'm-norole', name: 'Nora', role: 'member', access: 'missing_role' },
    { id: 'm-seeded', name: 'Sid', role: 'member', seedToken: 'seed-token-for-tests-only' },
  ],
};

// Every route that needs a session, with a body where it takes one.
const MEMBER_ROUTES = [
  ['GET', '/api/me'],
  ['PATCH', '/api/me/org', { org: 'ALFA' }],
  ['GET', '/api/zelk'],
  ['POST', '/api/zelk'],
  ['POST', '/api/zelk/c1/respond'],
  ['POST', '/api/zelk/c1/message', { text: 'hello', lang: 'en' }],
  ['POST', '/api/zelk/c1/close', { validations: {} }],
  ['GET', '/api/stats?search='],
  ['GET', '/api/admin/members?search='],
  ['PATCH', '/api/admin/members/m-bo', { banned: true }],
  ['POST', '/api/admin/reset-stats'],
];

let srv;
before(async () => { srv = await startServer({ seed: SEED }); });
after(() => srv.stop());
beforeEach(() => srv.reset());

describe('bearer tokens', () => {
  const refusals = [
    ['no Authorization header', {}, /missing token/],
    ['"Bearer " and nothing after it', { Authorization: 'Bearer ' }, /missing token/],
    ['another scheme', { Authorization: 'Basic YWxhZGRpbjpvcGVu' }, /missing token/],
    ['a token the server never issued', { Authorization: 'Bearer 3x4mpl3-n0t-1ssu3d-t0k3n' }, /invalid token/],
  ];
  for (const [name, headers, error] of refusals) {
    test(`401 for ${name} on every member route`, async () => {
      for (const [method, path, body] of MEMBER_ROUTES) {
        const reply = await srv.request(method, path, { headers: { 'Content-Type': 'application/json', ...headers }, body });
        assert.equal(reply.status, 401, `${method} ${path}`);
        assert.match(reply.body.error, error, `${method} ${path}`);
      }
    });
  }

  test('403 with "banned" for a banned member on every member route', async () => {
    const token = await srv.signIn('m-banned');
    for (const [method, path, body] of MEMBER_ROUTES) {
      const reply = await srv.api(method, path, token, body);
      assert.equal(reply.status, 403, `${method} ${path}`);
      assert.match(reply.body.error, /banned/i);
    }
  });

  test('403 with the code "missing_role" for an account without the access role', async () => {
    const token = await srv.signIn('m-norole');
    const reply = await srv.api('GET', '/api/me', token);
    assert.equal(reply.status, 403);
    assert.equal(reply.body.code, 'missing_role');
    assert.equal(typeof reply.body.error, 'string');
  });

  test('403 without "banned" for a member on admin routes', async () => {
    const token = await srv.signIn('m-bo');
    for (const [method, path, body] of MEMBER_ROUTES.filter(([, p]) => p.startsWith('/api/admin'))) {
      const reply = await srv.api(method, path, token, body);
      assert.equal(reply.status, 403, `${method} ${path}`);
      assert.doesNotMatch(reply.body.error, /banned/i);
    }
  });

  test('a new sign-in ends the old session with "session ended"', async () => {
    const first = await srv.signIn('m-bo');
    const second = await srv.signIn('m-bo');
    assert.notEqual(first, second);
    const old = await srv.api('GET', '/api/me', first);
    assert.equal(old.status, 401);
    assert.match(old.body.error, /session ended/);
    assert.equal((await srv.api('GET', '/api/me', second)).status, 200);
  });

  test('sessions of different members live side by side', async () => {
    const admin = await srv.signIn('m-admin');
    const bo = await srv.signIn('m-bo');
    assert.equal((await srv.api('GET', '/api/me', admin)).body.id, 'm-admin');
    assert.equal((await srv.api('GET', '/api/me', bo)).body.id, 'm-bo');
  });

  test('tokens are long random texts, never repeated', async () => {
    const tokens = new Set();
    for (let i = 0; i < 20; i++) tokens.add(await srv.signIn('m-bo'));
    assert.equal(tokens.size, 20);
    for (const token of tokens) assert.match(token, /^[A-Za-z0-9_-]{32,}$/);
  });

  test('a seed token works from the start and again after a reset, until a sign-in replaces it', async () => {
    assert.equal((await srv.api('GET', '/api/me', 'seed-token-for-tests-only')).body.id, 'm-seeded');
    await srv.signIn('m-seeded');
    assert.equal((await srv.api('GET', '/api/me', 'seed-token-for-tests-only')).status, 401);
    await srv.reset();
    assert.equal((await srv.api('GET', '/api/me', 'seed-token-for-tests-only')).status, 200);
  });

  test('a reset ends every issued session', async () => {
    const token = await srv.signIn('m-bo');
    await srv.reset();
    assert.equal((await srv.api('GET', '/api/me', token)).status, 401);
  });
});

describe('Discord sign-in', () => {
  const start = (state) => srv.request('GET', `/auth/discord/start?state=${encodeURIComponent(state)}`);
  const poll = (state) => srv.request('GET', `/auth/discord/poll?state=${encodeURIComponent(state)}`);
  const finish = (state, body) => srv.request('POST', `/__test/sign-ins/${encodeURIComponent(state)}`, {
    headers: { 'Content-Type': 'application/json' },
    body,
  });

  test('start, pending, done with token and name; the token is handed out once', async () => {
    const state = crypto.randomUUID();
    const page = await start(state);
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-type'), /text\/html/);
    const [listed, ...others] = await srv.control('GET', '/sign-ins');
    assert.deepEqual(others, []);
    assert.equal(listed.state, state);
    assert.equal(listed.status, 'pending');
    assert.deepEqual((await poll(state)).body, { status: 'pending' });

    assert.equal((await finish(state, { member: 'm-bo' })).status, 200);
    const done = await poll(state);
    assert.equal(done.status, 200);
    assert.deepEqual(Object.keys(done.body).sort(), ['name', 'status', 'token']);
    assert.equal(done.body.status, 'done');
    assert.equal(done.body.name, 'Bo');
    assert.equal((await srv.api('GET', '/api/me', done.body.token)).body.id, 'm-bo');
    assert.equal((await poll(state)).status, 404);
  });

  const denials = [
    ['a refusal for a missing role', { deny: 'missing_role' }, 'missing_role'],
    ['a refusal for a non-member', { deny: 'not_member' }, 'not_member'],
    ['any other reason', { deny: 'expired' }, 'expired'],
    ['a member whose account lacks the role', { member: 'm-norole' }, 'missing_role'],
  ];
  for (const [name, body, reason] of denials) {
    test(`403 "denied" for ${name}, on every poll`, async () => {
      const state = crypto.randomUUID();
      await start(state);
      await finish(state, body);
      for (let i = 0; i < 2; i++) {
        const reply = await poll(state);
        assert.equal(reply.status, 403);
        assert.equal(reply.body.status, 'denied');
        assert.equal(reply.body.reason, reason);
      }
    });
  }

  test('a sign-in through the browser page ends the member\'s earlier session', async () => {
    const earlier = await srv.signIn('m-bo');
    const state = crypto.randomUUID();
    await start(state);
    await finish(state, { member: 'm-bo' });
    const { token } = (await poll(state)).body;
    assert.equal((await srv.api('GET', '/api/me', earlier)).status, 401);
    assert.equal((await srv.api('GET', '/api/me', token)).status, 200);
  });

  test('the start page offers every seeded member and shows outside text as text', async () => {
    const page = await start('<script>alert(1)</script>');
    for (const name of ['Ada', 'Bo', 'Ben', 'Nora']) assert.match(page.text, new RegExp(`Sign in as ${name}`));
    assert.match(page.text, /data-deny="missing_role"/);
    assert.doesNotMatch(page.text, /<script>alert/);
    assert.match(page.text, /&lt;script&gt;alert\(1\)&lt;\/script&gt;/);
  });

  test('the start page can finish the sign-in from its own origin', async () => {
    const state = crypto.randomUUID();
    await start(state);
    const reply = await srv.request('POST', `/__test/sign-ins/${state}`, {
      headers: { 'Content-Type': 'application/json', Origin: srv.base },
      body: { member: 'm-admin' },
    });
    assert.equal(reply.status, 200);
    assert.equal((await poll(state)).body.name, 'Ada');
  });

  const mistakes = [
    ['start without a state', () => srv.request('GET', '/auth/discord/start'), 400],
    ['start with an empty state', () => start(''), 400],
    ['poll of a state never started', () => poll('never-started'), 404],
    ['finish of a state never started', () => finish('never-started', { member: 'm-bo' }), 404],
    ['finish with neither member nor deny', async () => { await start('s1'); return finish('s1', {}); }, 400],
    ['finish with an unknown member', async () => { await start('s2'); return finish('s2', { member: 'nobody' }); }, 404],
    ['finish twice', async () => { await start('s3'); await finish('s3', { deny: 'x' }); return finish('s3', { member: 'm-bo' }); }, 409],
  ];
  for (const [name, act, status] of mistakes) {
    test(`${status} for ${name}`, async () => {
      const reply = await act();
      assert.equal(reply.status, status);
      assert.equal(typeof reply.body.error, 'string');
    });
  }

  test('the poll needs no headers, like the page sends it', async () => {
    await start('plain');
    const reply = await srv.request('GET', '/auth/discord/poll?state=plain');
    assert.equal(reply.status, 200);
  });
});
