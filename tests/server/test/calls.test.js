// Calls: raising, answering, message lines, closing, and what they do to the statistics.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './support.js';

const SEED = {
  orgs: ['ALFA', 'BRAVO', 'CHARLIE', 'DELTA', 'ECHO'],
  members: [
    { id: 'm-admin', name: 'Ada', role: 'admin', org: 'ALFA' },
    { id: 'm-bo', name: 'Bo', role: 'member', org: 'BRAVO' },
    { id: 'm-cy', name: 'Cy', role: 'member', org: null },
  ],
  messageIntervalMs: 0,
};

let srv;
let admin;
let bo;
let cy;
before(async () => { srv = await startServer({ seed: SEED }); });
after(() => srv.stop());
beforeEach(async () => {
  await srv.reset();
  [admin, bo, cy] = await Promise.all(['m-admin', 'm-bo', 'm-cy'].map((id) => srv.signIn(id)));
});

// The alert request of the native side: JSON content type, bearer token, empty body.
const raise = (token) => srv.request('POST', '/api/zelk', {
  headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
  body: '',
});

describe('raising a call', () => {
  test('201 with the new call, with every field of the record', async () => {
    const reply = await raise(bo);
    assert.equal(reply.status, 201);
    const call = reply.body;
    assert.deepEqual(Object.keys(call).sort(), ['createdAt', 'id', 'message', 'messageLang', 'requester', 'responses', 'status', 'translations']);
    assert.equal(typeof call.id, 'string');
    assert.equal(call.status, 'open');
    assert.equal(new Date(call.createdAt).toISOString(), call.createdAt);
    assert.deepEqual(call.requester, { id: 'm-bo', name: 'Bo' });
    assert.deepEqual(call.responses, []);
    assert.equal(call.message, '');
    assert.deepEqual(call.translations, {});
  });

  test('200 with the member\'s open call when one is open', async () => {
    const first = await raise(bo);
    const again = await raise(bo);
    assert.equal(again.status, 200);
    assert.deepEqual(again.body, first.body);
  });

  test('a new call once the open one is closed', async () => {
    const first = (await raise(bo)).body;
    await srv.api('POST', `/api/zelk/${first.id}/close`, bo, { validations: {} });
    const next = await raise(bo);
    assert.equal(next.status, 201);
    assert.notEqual(next.body.id, first.id);
  });

  test('a body of {} is accepted and a broken JSON body is refused', async () => {
    assert.equal((await srv.api('POST', '/api/zelk', bo, {})).status, 201);
    const broken = await srv.api('POST', '/api/zelk', cy, '{"oops');
    assert.equal(broken.status, 400);
    assert.equal(typeof broken.body.error, 'string');
  });

  test('the list holds the open calls only, oldest first', async () => {
    const a = (await raise(bo)).body;
    const b = (await raise(cy)).body;
    const c = (await raise(admin)).body;
    await srv.api('POST', `/api/zelk/${b.id}/close`, cy, { validations: {} });
    const list = await srv.api('GET', '/api/zelk', bo);
    assert.equal(list.status, 200);
    assert.deepEqual(list.body.map((call) => call.id), [a.id, c.id]);
  });
});

describe('answering, message lines and closing', () => {
  let call;
  beforeEach(async () => { call = (await raise(bo)).body; });
  const post = (token, action, body) => srv.api('POST', `/api/zelk/${call.id}/${action}`, token, body);

  test('respond adds the member once, in the order of the answers', async () => {
    assert.equal((await post(cy, 'respond')).status, 200);
    await post(admin, 'respond');
    const again = await post(cy, 'respond');
    assert.equal(again.status, 200);
    assert.deepEqual(again.body.responses, [{ member: { id: 'm-cy', name: 'Cy' } }, { member: { id: 'm-admin', name: 'Ada' } }]);
  });

  test('the requester may answer their own call', async () => {
    const reply = await post(bo, 'respond');
    assert.deepEqual(reply.body.responses, [{ member: { id: 'm-bo', name: 'Bo' } }]);
  });

  test('message lines join with line feeds and keep one translation entry per line', async () => {
    await post(bo, 'message', { text: 'two fighters near Tavessa', lang: 'en' });
    await srv.control('POST', '/translations', { callId: call.id, line: 0, lang: 'es', text: 'dos cazas cerca de Tavessa' });
    const reply = await post(bo, 'message', { text: 'hurry', lang: 'en' });
    assert.equal(reply.status, 200);
    assert.equal(reply.body.message, 'two fighters near Tavessa\nhurry');
    assert.equal(reply.body.messageLang, 'en');
    assert.deepEqual(reply.body.translations, { es: ['dos cazas cerca de Tavessa', null] });
  });

  test('a line feed inside a line becomes a space, so line numbers stay put', async () => {
    const reply = await post(bo, 'message', { text: 'first part\r\n  second part', lang: 'en' });
    assert.equal(reply.body.message, 'first part second part');
  });

  const badLines = [
    ['no text', { lang: 'en' }],
    ['a text that is not text', { text: 5, lang: 'en' }],
    ['blank text', { text: '  \n ', lang: 'en' }],
    ['text over 500 characters', { text: 'x'.repeat(501), lang: 'en' }],
    ['no language', { text: 'hello' }],
    ['an unknown language', { text: 'hello', lang: 'pt' }],
    ['a body that is not an object', ['hello']],
  ];
  for (const [name, body] of badLines) {
    test(`400 for a message line with ${name}`, async () => {
      const reply = await post(bo, 'message', body);
      assert.equal(reply.status, 400);
      assert.equal(typeof reply.body.error, 'string');
    });
  }

  test('a line of exactly 500 characters is taken', async () => {
    assert.equal((await post(bo, 'message', { text: 'y'.repeat(500), lang: 'de' })).status, 200);
  });

  test('only the requester adds message lines', async () => {
    const reply = await post(cy, 'message', { text: 'not mine', lang: 'en' });
    assert.equal(reply.status, 403);
    assert.doesNotMatch(reply.body.error, /banned/i);
  });

  test('429 with a whole retryAfter when lines come too fast, then taken again after the wait', async () => {
    await srv.control('PATCH', '/config', { messageIntervalMs: 2500 });
    assert.equal((await post(bo, 'message', { text: 'one', lang: 'en' })).status, 200);
    const fast = await post(bo, 'message', { text: 'two', lang: 'en' });
    assert.equal(fast.status, 429);
    assert.equal(fast.body.retryAfter, 3);
    assert.equal(typeof fast.body.error, 'string');
    await srv.control('PATCH', '/config', { messageIntervalMs: 0 });
    assert.equal((await post(bo, 'message', { text: 'two', lang: 'en' })).status, 200);
  });

  test('close takes the validations and removes the call from the list', async () => {
    await post(cy, 'respond');
    await post(admin, 'respond');
    const reply = await post(bo, 'close', { validations: { 'm-cy': true, 'm-admin': false } });
    assert.equal(reply.status, 200);
    assert.equal(reply.body.status, 'closed');
    assert.deepEqual((await srv.api('GET', '/api/zelk', bo)).body, []);
    const stored = (await srv.control('GET', '/state')).calls.find((c) => c.id === call.id);
    assert.deepEqual(stored.validations, { 'm-cy': true, 'm-admin': false });
  });

  test('close by an admin is allowed, by another member refused', async () => {
    assert.equal((await post(cy, 'close', { validations: {} })).status, 403);
    assert.equal((await post(admin, 'close', { validations: {} })).status, 200);
  });

  const badValidations = [
    ['a list', { validations: ['m-cy'] }],
    ['a value that is not a boolean', { validations: { 'm-cy': 'yes' } }],
    ['no object at all', 'true'],
  ];
  for (const [name, body] of badValidations) {
    test(`400 for validations that are ${name}`, async () => {
      assert.equal((await post(bo, 'close', body)).status, 400);
    });
  }

  for (const [action, body] of [['respond'], ['message', { text: 'late', lang: 'en' }], ['close', { validations: {} }]]) {
    test(`${action}: 409 on a closed call, 404 naming the call on an unknown one`, async () => {
      await post(bo, 'close', { validations: {} });
      const closed = await post(bo, action, body);
      assert.equal(closed.status, 409);
      const unknown = await srv.api('POST', `/api/zelk/no-such-call/${action}`, bo, body);
      assert.equal(unknown.status, 404);
      assert.match(unknown.body.error, /call/i);
    });
  }
});

describe('statistics', () => {
  const statsOf = async (name) => (await srv.api('GET', '/api/stats?search=', bo)).body.find((s) => s.name === name);

  test('raising counts a call, answering counts one answer per call', async () => {
    const call = (await raise(bo)).body;
    await srv.api('POST', `/api/zelk/${call.id}/respond`, cy);
    await srv.api('POST', `/api/zelk/${call.id}/respond`, cy);
    await raise(bo); // the call already open is not counted again
    assert.deepEqual(await statsOf('Bo'), { name: 'Bo', org: 'BRAVO', callsRequested: 1, responsesGiven: 0 });
    assert.deepEqual(await statsOf('Cy'), { name: 'Cy', org: null, callsRequested: 0, responsesGiven: 1 });
  });

  test('reset-stats sets every count back to zero', async () => {
    const call = (await raise(bo)).body;
    await srv.api('POST', `/api/zelk/${call.id}/respond`, cy);
    const reply = await srv.api('POST', '/api/admin/reset-stats', admin);
    assert.equal(reply.status, 200);
    for (const row of (await srv.api('GET', '/api/stats?search=', bo)).body) {
      assert.equal(row.callsRequested + row.responsesGiven, 0, row.name);
    }
  });

  test('rows are ordered by answers given, then calls raised', async () => {
    const call = (await raise(bo)).body;
    await srv.api('POST', `/api/zelk/${call.id}/respond`, cy);
    const names = (await srv.api('GET', '/api/stats?search=', admin)).body.map((s) => s.name);
    assert.deepEqual(names, ['Cy', 'Bo', 'Ada']);
  });
});
