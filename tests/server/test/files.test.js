// File downloads: whole files without Range support, and the scripted ways a download breaks.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from './support.js';

const folder = mkdtempSync(join(tmpdir(), 'zelk-files-'));
writeFileSync(join(folder, 'model.bin'), Buffer.from('folder file contents'));
writeFileSync(join(folder, '.hidden'), 'secret');

let srv;
before(async () => { srv = await startServer({ args: ['--files', folder] }); });
after(() => srv.stop());
beforeEach(() => srv.reset());

const sha256 = (buf) => createHash('sha256').update(buf).digest('hex');

// A GET over a plain socket: every byte the server sends, and whether it closed the connection.
function rawGet(path, { settleMs } = {}) {
  return new Promise((resolve, reject) => {
    const socket = connect(srv.port, '127.0.0.1');
    const chunks = [];
    let timer;
    const finish = (closed) => {
      clearTimeout(timer);
      const all = Buffer.concat(chunks);
      const split = all.indexOf('\r\n\r\n');
      const head = all.subarray(0, split).toString();
      const length = Number(/content-length: (\d+)/i.exec(head)?.[1]);
      resolve({ head, length, body: all.subarray(split + 4), closed, socket });
    };
    socket.on('data', (d) => {
      chunks.push(d);
      if (settleMs) {
        clearTimeout(timer);
        timer = setTimeout(() => finish(false), settleMs);
      }
    });
    socket.on('close', () => finish(true));
    socket.on('error', reject);
    socket.write(`GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=10-\r\n\r\n`);
  });
}

describe('serving files', () => {
  test('a generated file comes whole with its length; Range is ignored', async () => {
    const defined = await srv.control('PUT', '/files/model.bin', { size: 300_000 });
    assert.equal(defined.size, 300_000);
    assert.equal(defined.path, '/files/model.bin');
    const reply = await fetch(`${srv.base}/files/model.bin`, { headers: { Range: 'bytes=100-' } });
    assert.equal(reply.status, 200);
    assert.equal(reply.headers.get('content-length'), '300000');
    assert.equal(reply.headers.get('accept-ranges'), null);
    const body = Buffer.from(await reply.arrayBuffer());
    assert.equal(body.length, 300_000);
    assert.equal(sha256(body), defined.sha256);
    assert.equal(body[250], 250 % 251);
    assert.equal(body[251], 0);
  });

  const contents = [
    ['text', { text: 'héllo' }, Buffer.from('héllo')],
    ['base64', { base64: Buffer.from([0, 1, 2, 255]).toString('base64') }, Buffer.from([0, 1, 2, 255])],
    ['zero bytes', { size: 0 }, Buffer.alloc(0)],
  ];
  for (const [name, spec, expected] of contents) {
    test(`a file given as ${name}`, async () => {
      const defined = await srv.control('PUT', '/files/f.dat', spec);
      assert.equal(defined.sha256, sha256(expected));
      const reply = await fetch(`${srv.base}/files/f.dat`);
      assert.deepEqual(Buffer.from(await reply.arrayBuffer()), expected);
    });
  }

  test('files from the --files folder, unless a test defined one of the same name', async () => {
    assert.equal(await (await fetch(`${srv.base}/files/model.bin`)).text(), 'folder file contents');
    await srv.control('PUT', '/files/model.bin', { text: 'defined' });
    assert.equal(await (await fetch(`${srv.base}/files/model.bin`)).text(), 'defined');
  });

  test('HEAD gives the length without the body', async () => {
    await srv.control('PUT', '/files/h.bin', { size: 1234 });
    const reply = await fetch(`${srv.base}/files/h.bin`, { method: 'HEAD' });
    assert.equal(reply.status, 200);
    assert.equal(reply.headers.get('content-length'), '1234');
  });

  for (const name of ['missing.bin', '.hidden', '..%2Fseed.json', '%2E%2E', 'a%2Fb']) {
    test(`404 for /files/${name}`, async () => {
      assert.equal((await fetch(`${srv.base}/files/${name}`)).status, 404);
    });
  }

  for (const [name, spec] of [['a bad name', ['.x', { size: 1 }]], ['no contents', ['x.bin', {}]], ['a negative size', ['x.bin', { size: -1 }]]]) {
    test(`defining a file with ${name} is refused`, async () => {
      const reply = await srv.request('PUT', `/__test/files/${spec[0]}`, { headers: { 'Content-Type': 'application/json' }, body: spec[1] });
      assert.equal(reply.status, 400);
    });
  }
});

describe('broken downloads', () => {
  beforeEach(() => srv.control('PUT', '/files/big.bin', { size: 200_000 }));
  const fault = (step) => srv.control('POST', '/script', { path: '/files/big.bin', replies: [step] });

  test('truncateAfter announces the full length, sends N bytes and closes; the next download is whole', async () => {
    await fault({ truncateAfter: 70_000 });
    const cut = await rawGet('/files/big.bin');
    assert.equal(cut.length, 200_000);
    assert.equal(cut.body.length, 70_000);
    assert.equal(cut.closed, true);
    const whole = await rawGet('/files/big.bin');
    assert.equal(whole.body.length, 200_000);
  });

  test('extraBytes sends more than the announced length', async () => {
    await fault({ extraBytes: 10 });
    const reply = await rawGet('/files/big.bin');
    assert.equal(reply.length, 200_000);
    assert.equal(reply.body.length, 200_010);
  });

  test('stallAfter sends N bytes and then nothing, until a reset', async () => {
    await fault({ stallAfter: 1000 });
    const stalled = await rawGet('/files/big.bin', { settleMs: 300 });
    assert.equal(stalled.closed, false);
    assert.equal(stalled.body.length, 1000);
    const closed = new Promise((resolve) => stalled.socket.once('close', resolve));
    await srv.reset();
    await closed;
  });

  test('a scripted status replaces the file', async () => {
    await fault({ status: 503 });
    assert.equal((await fetch(`${srv.base}/files/big.bin`)).status, 503);
  });
});
