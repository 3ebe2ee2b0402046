// Starts the server as a child process and talks to it like the program and the tests do.
import { spawn } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

export const SERVER = fileURLToPath(new URL('../server.js', import.meta.url));
export const DEFAULT_SEED = fileURLToPath(new URL('../seed.json', import.meta.url));

export function writeSeed(seed) {
  const dir = mkdtempSync(join(tmpdir(), 'zelk-seed-'));
  const file = join(dir, 'seed.json');
  writeFileSync(file, typeof seed === 'string' ? seed : JSON.stringify(seed));
  return file;
}

// Runs server.js with the arguments; resolves with the child and its first stdout line, or with
// the exit code and stderr when it ends first.
export function runServer(args) {
  const child = spawn(process.execPath, [SERVER, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  return new Promise((resolve) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => resolve({ child, line, stderr: () => stderr }));
    child.once('close', (code) => resolve({ child, code, stderr: () => stderr }));
  });
}

export async function startServer({ seed, args = [] } = {}) {
  const seedArgs = seed ? ['--seed', writeSeed(seed)] : [];
  const run = await runServer(['--port', '0', ...seedArgs, ...args]);
  if (run.line === undefined) throw new Error(`server did not start: ${run.stderr()}`);
  return new TestServer(run.child, JSON.parse(run.line).port);
}

export class TestServer {
  constructor(child, port) {
    this.child = child;
    this.port = port;
    this.base = `http://127.0.0.1:${port}`;
  }

  // One request; the reply body is parsed as JSON when it is JSON.
  async request(method, path, { headers = {}, body } = {}) {
    const reply = await fetch(this.base + path, {
      method,
      headers,
      body: body === undefined || typeof body === 'string' ? body : JSON.stringify(body),
    });
    const text = await reply.text();
    let json;
    try {
      json = JSON.parse(text);
    } catch {
      json = undefined;
    }
    return { status: reply.status, statusText: reply.statusText, headers: reply.headers, text, body: json };
  }

  // Like the pages: JSON content type and the bearer header on every request.
  api(method, path, token, body) {
    return this.request(method, path, {
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token ?? ''}` },
      body,
    });
  }

  async control(method, path, body) {
    const headers = method === 'GET' ? {} : { 'Content-Type': 'application/json' };
    const reply = await this.request(method, `/__test${path}`, { headers, body });
    if (reply.status !== 200) throw new Error(`control ${method} ${path}: ${reply.status} ${reply.text}`);
    return reply.body;
  }

  reset() {
    return this.control('POST', '/reset');
  }

  async signIn(memberId) {
    return (await this.control('POST', '/sessions', { member: memberId })).token;
  }

  feed(token) {
    return openFeed(`ws://127.0.0.1:${this.port}/ws?token=${encodeURIComponent(token)}`);
  }

  async stop() {
    if (this.child.exitCode !== null) return;
    const exited = new Promise((resolve) => this.child.once('exit', resolve));
    this.child.kill('SIGTERM');
    await exited;
  }
}

// A feed client that keeps every frame and can wait for the next one of a type.
export function openFeed(url) {
  const ws = new WebSocket(url);
  const frames = [];
  const taken = new Set(); // indexes of frames already handed out by next()
  const waiters = [];
  ws.on('message', (data) => {
    let frame;
    try {
      frame = JSON.parse(data.toString());
    } catch {
      frame = { raw: data.toString() };
    }
    frames.push(frame);
    const index = frames.length - 1;
    const waiter = waiters.find((w) => w.type === frames[index].type);
    if (waiter) {
      waiters.splice(waiters.indexOf(waiter), 1);
      taken.add(index);
      waiter.resolve(frames[index]);
    }
  });
  const client = {
    ws,
    frames,
    opened: new Promise((resolve, reject) => {
      ws.once('open', resolve);
      ws.once('unexpected-response', (req, res) => {
        reject(Object.assign(new Error(`refused with ${res.statusCode}`), { status: res.statusCode }));
        req.destroy();
      });
      ws.once('error', reject);
    }),
    closed: new Promise((resolve) => ws.once('close', (code, reason) => resolve({ code, reason: reason.toString() }))),
    // The next frame of a type not handed out yet, waiting for it when needed.
    next(type, timeoutMs = 2000) {
      const index = frames.findIndex((f, i) => f.type === type && !taken.has(i));
      if (index >= 0) {
        taken.add(index);
        return Promise.resolve(frames[index]);
      }
      return new Promise((resolve, reject) => {
        const waiter = { type, resolve: (f) => { clearTimeout(timer); resolve(f); } };
        const timer = setTimeout(() => {
          waiters.splice(waiters.indexOf(waiter), 1);
          reject(new Error(`no ${type} frame within ${timeoutMs} ms`));
        }, timeoutMs);
        waiters.push(waiter);
      });
    },
    close() {
      ws.close();
      return client.closed;
    },
  };
  client.opened.catch(() => {});
  return client;
}
