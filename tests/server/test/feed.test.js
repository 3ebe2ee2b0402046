// The /ws live feed: who may connect, the five frame types, and when sockets are closed.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './support.js';

const SEED = {
  members: [
    { id: 'm-admin', name: 'Ada', role: 'admin' },
    { id: 'm-bo', name: 'Bo', role: 'member' },
    { id: 'm-cy', name: 'Cy', role: 'member' },
    { id: 'm-banned', name: 'Ben', role: 'member', banned: true },
  ],
  messageIntervalMs: 0,
};

let srv;
let admin;
let bo;
let cy;
const feeds = [];
const feed = async (token) => {
  const client = srv.feed(token);
  feeds.push(client);
  await client.opened;
  return client;
};

before(async () => { srv = await startServer({ seed: SEED }); });
after(() => srv.stop());
beforeEach(async () => {
  while (feeds.length) feeds.pop().ws.terminate();
  await srv.reset();
  [admin, bo, cy] = await Promise.all(['m-admin', 'm-bo', 'm-cy'].map((id) => srv.signIn(id)));
});

describe('connecting', () => {
  const refusals = [
    ['no token', '', 401],
    ['a token never issued', 'made-up-token-0000000000', 401],
  ];
  for (const [name, token, status] of refusals) {
    test(`${status} for ${name}`, async () => {
      await assert.rejects(srv.feed(token).opened, (err) => err.status === status);
    });
  }

  test('403 for a banned member, 401 for an ended session', async () => {
    await assert.rejects(srv.feed(await srv.signIn('m-banned')).opened, (err) => err.status === 403);
    const old = bo;
    await srv.signIn('m-bo');
    await assert.rejects(srv.feed(old).opened, (err) => err.status === 401);
  });

  test('the control API lists connected members and can wait for them to go', async () => {
    const client = await feed(bo);
    assert.deepEqual(await srv.control('GET', '/feed'), [{ member: 'm-bo' }]);
    await client.close();
    assert.deepEqual(await srv.control('GET', '/feed?count=0&timeoutMs=2000'), []);
  });
});

describe('frames', () => {
  test('a whole call: new, response, message, translation, closed, to every member', async () => {
    const [boFeed, cyFeed] = [await feed(bo), await feed(cy)];

    const call = (await srv.api('POST', '/api/zelk', bo)).body;
    for (const f of [boFeed, cyFeed]) assert.deepEqual(await f.next('zelk:new'), { type: 'zelk:new', call });

    await srv.api('POST', `/api/zelk/${call.id}/respond`, cy);
    const response = { type: 'zelk:response', callId: call.id, requesterId: 'm-bo', response: { member: { id: 'm-cy', name: 'Cy' } } };
    for (const f of [boFeed, cyFeed]) assert.deepEqual(await f.next('zelk:response'), response);

    await srv.api('POST', `/api/zelk/${call.id}/message`, bo, { text: 'first', lang: 'en' });
    await srv.api('POST', `/api/zelk/${call.id}/message`, bo, { text: 'second', lang: 'en' });
    for (const f of [boFeed, cyFeed]) {
      assert.deepEqual(await f.next('zelk:message'), { type: 'zelk:message', callId: call.id, message: 'first', messageLang: 'en' });
      assert.deepEqual(await f.next('zelk:message'), { type: 'zelk:message', callId: call.id, message: 'first\nsecond', messageLang: 'en' });
    }

    await srv.control('POST', '/translations', { callId: call.id, line: 1, lang: 'fr', text: 'deuxième' });
    await srv.control('POST', '/translations', { callId: call.id, line: 0, lang: 'fr' });
    for (const f of [boFeed, cyFeed]) {
      assert.deepEqual(await f.next('zelk:translation'), { type: 'zelk:translation', callId: call.id, translations: { fr: [null, 'deuxième'] } });
      assert.deepEqual(await f.next('zelk:translation'), { type: 'zelk:translation', callId: call.id, translations: { fr: ['[fr] first', 'deuxième'] } });
    }

    await srv.api('POST', `/api/zelk/${call.id}/close`, bo, { validations: { 'm-cy': true } });
    for (const f of [boFeed, cyFeed]) assert.deepEqual(await f.next('zelk:closed'), { type: 'zelk:closed', callId: call.id });

    assert.deepEqual(boFeed.frames.map((f) => f.type), [
      'zelk:new', 'zelk:response', 'zelk:message', 'zelk:message', 'zelk:translation', 'zelk:translation', 'zelk:closed',
    ]);
  });

  test('no frame for a call already open, a repeated answer or a refused line', async () => {
    const boFeed = await feed(bo);
    const call = (await srv.api('POST', '/api/zelk', bo)).body;
    await srv.api('POST', '/api/zelk', bo);
    await srv.api('POST', `/api/zelk/${call.id}/respond`, cy);
    await srv.api('POST', `/api/zelk/${call.id}/respond`, cy);
    await srv.api('POST', `/api/zelk/${call.id}/message`, cy, { text: 'not the requester', lang: 'en' });
    await srv.api('POST', `/api/zelk/${call.id}/close`, bo, { validations: {} });
    await boFeed.next('zelk:closed');
    assert.deepEqual(boFeed.frames.map((f) => f.type), ['zelk:new', 'zelk:response', 'zelk:closed']);
  });

  const badTranslations = [
    ['an unknown call', { callId: 'nope', line: 0, lang: 'es' }, 404],
    ['a line past the end', { callId: 'c1', line: 1, lang: 'es' }, 400],
    ['an unknown language', { callId: 'c1', line: 0, lang: 'pt' }, 400],
  ];
  for (const [name, body, status] of badTranslations) {
    test(`a translation for ${name} is refused with ${status}`, async () => {
      await srv.api('POST', '/api/zelk', bo);
      await srv.api('POST', '/api/zelk/c1/message', bo, { text: 'only line', lang: 'en' });
      const reply = await srv.request('POST', '/__test/translations', { headers: { 'Content-Type': 'application/json' }, body });
      assert.equal(reply.status, status);
    });
  }

  test('a test can send any frame text, JSON or not', async () => {
    const boFeed = await feed(bo);
    const raw = [];
    boFeed.ws.on('message', (data) => raw.push(data.toString()));
    assert.deepEqual(await srv.control('POST', '/feed/send', { frame: { type: 'zelk:unknown', x: 1 } }), { sent: 1 });
    await srv.control('POST', '/feed/send', { frame: 'not json' });
    await srv.control('POST', '/feed/send', { frame: { type: 'zelk:closed', callId: 'x' } });
    await boFeed.next('zelk:closed');
    assert.deepEqual(raw, ['{"type":"zelk:unknown","x":1}', 'not json', '{"type":"zelk:closed","callId":"x"}']);
  });
});

describe('closing sockets', () => {
  test('a new sign-in closes the old session\'s socket with 4001', async () => {
    const old = await feed(bo);
    await srv.signIn('m-bo');
    assert.equal((await old.closed).code, 4001);
  });

  test('a ban closes the member\'s socket with 4003 and leaves the others open', async () => {
    const [boFeed, cyFeed] = [await feed(bo), await feed(cy)];
    await srv.api('PATCH', '/api/admin/members/m-bo', admin, { banned: true });
    assert.equal((await boFeed.closed).code, 4003);
    await srv.api('POST', '/api/zelk', cy);
    assert.equal((await cyFeed.next('zelk:new')).call.requester.id, 'm-cy');
  });

  test('a test can close every socket with a code of its choice', async () => {
    const boFeed = await feed(bo);
    assert.deepEqual(await srv.control('POST', '/feed/close', { code: 4000, reason: 'bye' }), { closed: 1 });
    assert.deepEqual(await boFeed.closed, { code: 4000, reason: 'bye' });
  });

  test('a reset closes every socket', async () => {
    const boFeed = await feed(bo);
    await srv.reset();
    assert.equal((await boFeed.closed).code, 1012);
  });

  test('a scripted reply refuses the handshake; the next one connects', async () => {
    await srv.control('POST', '/script', { path: '/ws', replies: [503] });
    await assert.rejects(srv.feed(bo).opened, (err) => err.status === 503);
    await feed(bo);
  });
});
