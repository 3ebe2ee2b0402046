// Scripted replies and the log of received requests, both driven through the control API.
import { HttpError, reasonPhrase, sleep } from './http.js';

const STEP_KEYS = ['status', 'statusText', 'body', 'text', 'contentType', 'headers', 'delayMs', 'drop', 'stall',
  'oversize', 'truncateAfter', 'stallAfter', 'extraBytes', 'times'];

function normaliseStep(step) {
  if (Number.isInteger(step)) step = { status: step };
  if (step === null || typeof step !== 'object' || Array.isArray(step)) throw new HttpError(400, 'a reply is a status number or an object');
  const unknown = Object.keys(step).filter((k) => !STEP_KEYS.includes(k));
  if (unknown.length) throw new HttpError(400, `unknown reply fields: ${unknown.join(', ')}`);
  for (const key of ['status', 'delayMs', 'oversize', 'truncateAfter', 'stallAfter', 'extraBytes', 'times']) {
    if (step[key] !== undefined && !(Number.isInteger(step[key]) && step[key] >= 0)) throw new HttpError(400, `"${key}" must be a whole number`);
  }
  if (step.status !== undefined && (step.status < 100 || step.status > 599)) throw new HttpError(400, '"status" must be 100 to 599');
  return { ...step, times: step.times ?? 1 };
}

export class Scripts {
  constructor() {
    this.queues = new Map(); // "METHOD path" or "* path" -> steps
  }

  add({ method, path, replies }) {
    if (typeof path !== 'string' || !path.startsWith('/') || path.startsWith('/__test/')) throw new HttpError(400, '"path" must be a server path');
    if (!Array.isArray(replies) || replies.length === 0) throw new HttpError(400, '"replies" must be a non-empty list');
    const key = `${method ? String(method).toUpperCase() : '*'} ${path}`;
    const steps = replies.map(normaliseStep);
    this.queues.set(key, [...(this.queues.get(key) ?? []), ...steps]);
    return this.list();
  }

  // The next step for a request, or null when nothing is scripted for it.
  take(method, path) {
    for (const key of [`${method} ${path}`, `* ${path}`]) {
      const queue = this.queues.get(key);
      if (!queue?.length) continue;
      const step = queue[0];
      step.times -= 1;
      if (step.times <= 0) queue.shift();
      if (!queue.length) this.queues.delete(key);
      return step;
    }
    return null;
  }

  list() {
    return [...this.queues].map(([key, steps]) => {
      const [method, path] = key.split(' ');
      return { method, path, replies: steps };
    });
  }

  clear() {
    this.queues.clear();
  }
}

// Plays the part of a step that happens before the normal handling. Returns true when the step
// answered (or deliberately did not answer) the request, false when the real handler should run.
export async function playStep(step, req, res, hold) {
  if (step.delayMs) await sleep(step.delayMs);
  if (step.drop) {
    req.socket.destroy();
    return true;
  }
  if (step.stall) {
    hold(req.socket);
    return true;
  }
  if (step.oversize !== undefined) {
    await sendOversize(res, step.status ?? 200, step.oversize);
    return true;
  }
  if (step.status === undefined) return false;
  const headers = { ...(step.headers ?? {}) };
  let text;
  if (step.text !== undefined) {
    text = String(step.text);
    headers['Content-Type'] = step.contentType ?? 'text/plain; charset=utf-8';
  } else if (step.body !== undefined || step.status >= 400) {
    text = JSON.stringify(step.body ?? { error: reasonPhrase(step.status) || 'scripted failure' });
    headers['Content-Type'] = step.contentType ?? 'application/json; charset=utf-8';
  } else {
    text = '';
  }
  headers['Content-Length'] = Buffer.byteLength(text);
  res.writeHead(step.status, step.statusText ?? reasonPhrase(step.status), headers);
  res.end(text);
  return true;
}

// A JSON text of exactly `size` bytes (a quoted run of "x"), streamed.
async function sendOversize(res, status, size) {
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': size });
  const chunk = Buffer.alloc(64 * 1024, 'x');
  let left = size;
  const piece = (n) => chunk.subarray(0, n);
  if (size >= 2) {
    res.write('"');
    left -= 2;
  }
  while (left > 0 && !res.destroyed) {
    const n = Math.min(left, chunk.length);
    left -= n;
    if (!res.write(piece(n))) await new Promise((resolve) => { res.once('drain', resolve); res.once('close', resolve); });
  }
  if (res.destroyed) return;
  res.end(size >= 2 ? '"' : piece(size));
}

export class RequestLog {
  constructor() {
    this.entries = [];
    this.seq = 0;
  }

  add(entry) {
    this.seq += 1;
    this.entries.push({ seq: this.seq, ...entry });
  }

  clear() {
    this.entries = [];
  }

  filter({ path, method, since }) {
    return this.entries.filter(
      (e) => (!path || e.path === path) && (!method || e.method === method.toUpperCase()) && (!since || e.seq > Number(since)),
    );
  }
}

export function recordOf(req, parts, body, arrivedAt) {
  return {
    time: arrivedAt,
    method: req.method,
    url: req.url,
    path: parts.path,
    query: parts.query,
    headers: req.headers,
    body: body.toString('utf8'),
  };
}
