// The signed-in member, the group choice, the administration routes, searches and the version.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './support.js';

const ORGS = ['ALFA', 'BRAVO', 'CHARLIE', 'DELTA', 'ECHO'];
const SEED = {
  orgs: ORGS,
  members: [
    { id: 'm-admin', name: 'Ada', role: 'admin', org: 'ALFA', callsRequested: 1, responsesGiven: 2 },
    { id: 'm-ana', name: 'Ana María', role: 'member', org: 'CHARLIE' },
    { id: 'm-bo', name: 'Bo', role: 'member', org: null },
  ],
};

let srv;
let admin;
let bo;
before(async () => { srv = await startServer({ seed: SEED }); });
after(() => srv.stop());
beforeEach(async () => {
  await srv.reset();
  admin = await srv.signIn('m-admin');
  bo = await srv.signIn('m-bo');
});

describe('the signed-in member', () => {
  test('GET /api/me gives id, name, org and role', async () => {
    assert.deepEqual((await srv.api('GET', '/api/me', admin)).body, { id: 'm-admin', name: 'Ada', org: 'ALFA', role: 'admin' });
    assert.deepEqual((await srv.api('GET', '/api/me', bo)).body, { id: 'm-bo', name: 'Bo', org: null, role: 'member' });
  });

  for (const org of [...ORGS, null]) {
    test(`PATCH /api/me/org to ${org}`, async () => {
      const reply = await srv.api('PATCH', '/api/me/org', bo, { org });
      assert.equal(reply.status, 200);
      assert.equal((await srv.api('GET', '/api/me', bo)).body.org, org);
    });
  }

  for (const [name, body] of [['an unknown code', { org: 'ZULU' }], ['a code in small letters', { org: 'alfa' }], ['no org', {}], ['an empty text', { org: '' }]]) {
    test(`PATCH /api/me/org refuses ${name}`, async () => {
      const reply = await srv.api('PATCH', '/api/me/org', bo, body);
      assert.equal(reply.status, 400);
      assert.equal((await srv.api('GET', '/api/me', bo)).body.org, null);
    });
  }
});

describe('administration', () => {
  test('the member list gives id, name, role, org and banned, in seed order', async () => {
    const reply = await srv.api('GET', '/api/admin/members?search=', admin);
    assert.equal(reply.status, 200);
    assert.deepEqual(reply.body, [
      { id: 'm-admin', name: 'Ada', role: 'admin', org: 'ALFA', banned: false },
      { id: 'm-ana', name: 'Ana María', role: 'member', org: 'CHARLIE', banned: false },
      { id: 'm-bo', name: 'Bo', role: 'member', org: null, banned: false },
    ]);
  });

  const searches = [
    ['', ['Ada', 'Ana María', 'Bo']],
    ['a', ['Ada', 'Ana María']],
    ['ANA', ['Ana María']],
    ['ana mar%C3%ADa', ['Ana María']],
    ['%20bo%20', ['Bo']],
    ['zz', []],
  ];
  for (const [search, names] of searches) {
    test(`search "${decodeURIComponent(search)}" in members and statistics`, async () => {
      const members = await srv.api('GET', `/api/admin/members?search=${search}`, admin);
      assert.deepEqual(members.body.map((m) => m.name), names);
      const stats = await srv.api('GET', `/api/stats?search=${search}`, bo);
      assert.deepEqual(stats.body.map((m) => m.name).sort(), [...names].sort());
    });
  }

  test('a missing search parameter lists everyone', async () => {
    assert.equal((await srv.api('GET', '/api/admin/members', admin)).body.length, 3);
    assert.equal((await srv.api('GET', '/api/stats', bo)).body.length, 3);
  });

  const changes = [
    [{ org: 'DELTA' }, { org: 'DELTA', banned: false }],
    [{ org: null }, { org: null, banned: false }],
    [{ banned: true }, { org: 'CHARLIE', banned: true }],
    [{ org: 'ECHO', banned: true }, { org: 'ECHO', banned: true }],
  ];
  for (const [change, expected] of changes) {
    test(`PATCH a member with ${JSON.stringify(change)}`, async () => {
      const reply = await srv.api('PATCH', '/api/admin/members/m-ana', admin, change);
      assert.equal(reply.status, 200);
      assert.deepEqual(reply.body, { id: 'm-ana', name: 'Ana María', role: 'member', ...expected });
      const listed = (await srv.api('GET', '/api/admin/members?search=ana', admin)).body[0];
      assert.deepEqual(listed, reply.body);
    });
  }

  const badChanges = [
    ['an unknown org', { org: 'ZULU' }],
    ['banned as text', { banned: 'true' }],
    ['an unknown field', { role: 'admin' }],
    ['no change', {}],
    ['a list', [true]],
  ];
  for (const [name, change] of badChanges) {
    test(`PATCH a member refuses ${name}`, async () => {
      assert.equal((await srv.api('PATCH', '/api/admin/members/m-ana', admin, change)).status, 400);
    });
  }

  test('PATCH of an unknown member is 404', async () => {
    assert.equal((await srv.api('PATCH', '/api/admin/members/nobody', admin, { banned: true })).status, 404);
  });

  test('banning blocks the member at once, unbanning lets them back with the same session', async () => {
    await srv.api('PATCH', '/api/admin/members/m-bo', admin, { banned: true });
    const blocked = await srv.api('GET', '/api/zelk', bo);
    assert.equal(blocked.status, 403);
    assert.match(blocked.body.error, /banned/i);
    await srv.api('PATCH', '/api/admin/members/m-bo', admin, { banned: false });
    assert.equal((await srv.api('GET', '/api/zelk', bo)).status, 200);
  });

  test('statistics rows carry name, org and both counts', async () => {
    const row = (await srv.api('GET', '/api/stats?search=Ada', bo)).body;
    assert.deepEqual(row, [{ name: 'Ada', org: 'ALFA', callsRequested: 1, responsesGiven: 2 }]);
  });
});

describe('version', () => {
  test('GET /api/version needs no token and gives the seeded version', async () => {
    const reply = await srv.request('GET', '/api/version');
    assert.equal(reply.status, 200);
    assert.deepEqual(Object.keys(reply.body).sort(), ['downloadUrl', 'latestVersion']);
  });

  test('a test can announce another version', async () => {
    const version = { latestVersion: 'v1.2.3', downloadUrl: 'http://127.0.0.1:1/setup.exe' };
    await srv.control('PATCH', '/config', { version });
    assert.deepEqual((await srv.request('GET', '/api/version')).body, version);
    await srv.reset();
    assert.notDeepEqual((await srv.request('GET', '/api/version')).body, version);
  });
});

describe('unknown routes', () => {
  const cases = [
    ['GET', '/api/nothing', 404],
    ['GET', '//api/me', 404],
    ['DELETE', '/api/zelk', 405],
    ['GET', '/api/zelk/c1/respond', 405],
  ];
  for (const [method, path, status] of cases) {
    test(`${method} ${path} is ${status} with an error body`, async () => {
      const reply = await srv.api(method, path, bo);
      assert.equal(reply.status, status);
      assert.equal(typeof reply.body.error, 'string');
    });
  }
});
