// Starting the server: the port line, the address it listens on, the default seed and bad seeds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer, connect } from 'node:net';
import { networkInterfaces } from 'node:os';
import { runServer, startServer, writeSeed, TestServer } from './support.js';

const freePort = () => new Promise((resolve) => {
  const probe = createServer().listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => resolve(port));
  });
});

test('the first stdout line is {"port":N}, and SIGTERM ends the server with 0', async () => {
  const run = await runServer(['--port', '0']);
  const parsed = JSON.parse(run.line);
  assert.deepEqual(Object.keys(parsed), ['port']);
  assert.ok(Number.isInteger(parsed.port) && parsed.port > 0);
  const exited = new Promise((resolve) => run.child.once('exit', resolve));
  run.child.kill('SIGTERM');
  assert.equal(await exited, 0);
});

test('a port given on the command line is used', async () => {
  const port = await freePort();
  const run = await runServer(['--port', String(port)]);
  const srv = new TestServer(run.child, JSON.parse(run.line).port);
  try {
    assert.equal(srv.port, port);
    assert.equal((await srv.request('GET', '/api/version')).status, 200);
  } finally {
    await srv.stop();
  }
});

test('it listens on 127.0.0.1 only', async (t) => {
  const external = Object.values(networkInterfaces()).flat().find((a) => a.family === 'IPv4' && !a.internal);
  if (!external) return t.skip('this machine has no other IPv4 address');
  const srv = await startServer();
  try {
    const outcome = await new Promise((resolve) => {
      const socket = connect(srv.port, external.address);
      socket.on('connect', () => { socket.destroy(); resolve('connected'); });
      socket.on('error', (err) => resolve(err.code));
    });
    assert.equal(outcome, 'ECONNREFUSED');
  } finally {
    await srv.stop();
  }
});

test('the default seed has an admin, two members and five group codes', async () => {
  const srv = await startServer();
  try {
    const state = await srv.control('GET', '/state');
    assert.equal(state.orgs.length, 5);
    assert.equal(state.members.length, 3);
    assert.deepEqual(state.members.map((m) => m.role).sort(), ['admin', 'member', 'member']);
    assert.ok(state.members.every((m) => !m.banned && !m.signedIn));
  } finally {
    await srv.stop();
  }
});

const badStarts = [
  ['a seed that is not JSON', () => ['--seed', writeSeed('{nope')], /cannot use seed/],
  ['a missing seed file', () => ['--seed', '/nonexistent/seed.json'], /cannot use seed/],
  ['a seed without members', () => ['--seed', writeSeed({ members: [] })], /members/],
  ['duplicate member ids', () => ['--seed', writeSeed({ members: [{ id: 'a', name: 'A' }, { id: 'a', name: 'B' }] })], /duplicate id/],
  ['an unknown group code', () => ['--seed', writeSeed({ members: [{ id: 'a', name: 'A', org: 'ZULU' }] })], /unknown org/],
  ['a short seed token', () => ['--seed', writeSeed({ members: [{ id: 'a', name: 'A', seedToken: 'short' }] })], /seedToken/],
  ['a member id with a slash', () => ['--seed', writeSeed({ members: [{ id: 'a/b', name: 'A' }] })], /id/],
  ['a bad port', () => ['--port', '70000'], /bad port/],
  ['an unknown option', () => ['--colour'], /colour/],
];
for (const [name, args, message] of badStarts) {
  test(`exit code 2 for ${name}`, async () => {
    const run = await runServer(args());
    assert.equal(run.line, undefined);
    assert.equal(run.code, 2);
    assert.match(run.stderr(), message);
  });
}

test('exit code 2 when the port is taken', async () => {
  const srv = await startServer();
  try {
    const run = await runServer(['--port', String(srv.port)]);
    assert.equal(run.code, 2);
    assert.match(run.stderr(), /cannot listen/);
  } finally {
    await srv.stop();
  }
});
