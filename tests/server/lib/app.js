// Wires the state, the API, the live feed and the control API into one HTTP server.
import { createServer } from 'node:http';
import { Store } from './store.js';
import { Feed, rejectUpgrade } from './feed.js';
import { Files } from './files.js';
import { RequestLog, Scripts, playStep, recordOf } from './scripts.js';
import { apiRoutes, authorise } from './api.js';
import { HttpError, Router, bearerToken, now, parseJson, readBody, reasonPhrase, sendError, sendJson, sleep, splitUrl } from './http.js';

const API_BODY_LIMIT = 1024 * 1024;
const CONTROL_BODY_LIMIT = 64 * 1024 * 1024;
const LOOPBACK_PEERS = new Set(['127.0.0.1', '::1', '::ffff:127.0.0.1']);
// The program's pages come from their own private origin and call the API cross-origin.
const PAGE_ORIGINS = new Set(['app://localhost']);

// Answers a preflight; true when the request was one.
function cors(req, res) {
  const origin = req.headers.origin;
  if (origin === undefined || !PAGE_ORIGINS.has(origin)) return false;
  res.setHeader('Access-Control-Allow-Origin', origin);
  res.setHeader('Vary', 'Origin');
  if (req.method !== 'OPTIONS') return false;
  res.writeHead(204, {
    'Access-Control-Allow-Methods': 'GET, POST, PATCH, OPTIONS',
    'Access-Control-Allow-Headers': 'Authorization, Content-Type',
    'Access-Control-Max-Age': '600',
  });
  res.end();
  return true;
}

export function createApp({ seed, filesDir, log = false }) {
  const store = new Store(seed);
  const feed = new Feed(store);
  const files = new Files(filesDir);
  const scripts = new Scripts();
  const requests = new RequestLog();
  const held = new Set(); // stalled sockets, ended by a reset or at close

  const hold = (socket) => {
    held.add(socket);
    socket.on('close', () => held.delete(socket));
  };
  const endHeld = () => {
    for (const socket of held) socket.destroy();
    held.clear();
  };

  const api = apiRoutes({ store, files, hold });
  const control = controlRoutes({ store, feed, files, scripts, requests, endHeld });

  async function onRequest(req, res) {
    const arrivedAt = now();
    const parts = splitUrl(req.url);
    if (log) res.on('finish', () => console.error(`${req.method} ${parts.path} ${res.statusCode}`));
    try {
      if (parts.path.startsWith('/__test/')) return await onControl(req, res, parts);
      if (cors(req, res)) return;
      let body = Buffer.alloc(0);
      try {
        body = await readBody(req, API_BODY_LIMIT);
      } finally {
        requests.add(recordOf(req, parts, body, arrivedAt));
      }
      const step = scripts.take(req.method, parts.path);
      if (step && (await playStep(step, req, res, hold))) return;
      const { route, params } = api.match(req.method, parts.path);
      const member = authorise(store, route.options, bearerToken(req.headers.authorization));
      const result = await route.handler({ req, res, params, query: parts.query, body, member, fault: step ?? {} });
      if (result) sendJson(res, ...result);
    } catch (err) {
      if (!res.headersSent && !req.socket.destroyed) sendError(res, err);
      else if (!(err instanceof HttpError)) console.error(err);
    }
  }

  // The control API is for tests on this machine only; a web page in a browser must not reach it
  // either, hence the Host, Origin and content type checks (a page cannot send JSON without CORS).
  async function onControl(req, res, parts) {
    const host = req.headers.host ?? '';
    if (!LOOPBACK_PEERS.has(req.socket.remoteAddress) || !/^(127\.0\.0\.1|localhost|\[::1\])(:\d+)?$/.test(host)) {
      throw new HttpError(403, 'the control API answers local tests only');
    }
    if (req.headers.origin !== undefined && req.headers.origin !== `http://${host}`) {
      throw new HttpError(403, 'the control API answers local tests only');
    }
    if (req.method !== 'GET' && !/^application\/json\b/i.test(req.headers['content-type'] ?? '')) {
      throw new HttpError(415, 'control calls send Content-Type: application/json');
    }
    const body = parseJson(await readBody(req, CONTROL_BODY_LIMIT));
    const { route, params } = control.match(req.method, parts.path);
    const result = await route.handler({ body, params, query: parts.query });
    sendJson(res, ...result);
  }

  async function onUpgrade(req, socket, head) {
    socket.on('error', () => {});
    try {
      await upgrade(req, socket, head);
    } catch (err) {
      console.error(err);
      socket.destroy();
    }
  }

  async function upgrade(req, socket, head) {
    const parts = splitUrl(req.url);
    requests.add(recordOf(req, parts, Buffer.alloc(0), now()));
    if (parts.path !== '/ws') return rejectUpgrade(socket, 404, { error: 'not found' });
    const step = scripts.take('GET', '/ws');
    if (step) {
      if (step.delayMs) await sleep(step.delayMs);
      if (step.drop) return socket.destroy();
      if (step.stall) return hold(socket);
      if (step.status !== undefined) return rejectUpgrade(socket, step.status, step.body ?? { error: reasonPhrase(step.status) });
    }
    feed.accept(req, socket, head, parts.query.token ?? '');
  }

  const server = createServer(onRequest);
  server.on('upgrade', onUpgrade);

  return {
    server,
    store,
    listen(port) {
      return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', () => resolve(server.address().port));
      });
    },
    close() {
      feed.terminateAll();
      endHeld();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

const decode = (text) => {
  try {
    return decodeURIComponent(text);
  } catch {
    throw new HttpError(400, 'bad percent-encoding in the path');
  }
};

// Answers read() once enough(read()) holds or when the query's timeoutMs has passed.
async function waitFor(query, read, enough) {
  const deadline = now() + Number(query.timeoutMs ?? 0);
  while (!enough(read()) && now() < deadline) await sleep(20);
  return read();
}

function controlRoutes({ store, feed, files, scripts, requests, endHeld }) {
  return new Router()
    .add('POST', '/__test/reset', {}, () => {
      store.reset();
      scripts.clear();
      requests.clear();
      files.clear();
      feed.closeAll(1012, 'reset');
      endHeld();
      return [200, { ok: true }];
    })
    .add('GET', '/__test/state', {}, () => [200, store.dump()])
    .add('POST', '/__test/script', {}, ({ body }) => [200, scripts.add(body)])
    .add('GET', '/__test/script', {}, () => [200, scripts.list()])
    .add('DELETE', '/__test/script', {}, () => {
      scripts.clear();
      return [200, []];
    })
    .add('GET', '/__test/requests', {}, async ({ query }) => [
      200,
      await waitFor(query, () => requests.filter(query), (list) => list.length >= Number(query.count ?? 0)),
    ])
    .add('DELETE', '/__test/requests', {}, () => {
      requests.clear();
      return [200, []];
    })
    .add('GET', '/__test/sign-ins', {}, async ({ query }) => [
      200,
      await waitFor(query, () => store.listSignIns(), (list) => list.length >= Number(query.count ?? 0)),
    ])
    .add('POST', '/__test/sign-ins/:state', {}, ({ params, body }) => [200, store.finishSignIn(decode(params.state), body)])
    .add('POST', '/__test/sessions', {}, ({ body }) => {
      if (typeof body.member !== 'string') throw new HttpError(400, 'body needs "member"');
      const token = store.issueSession(body.member);
      return [200, { token, name: store.member(body.member).name }];
    })
    .add('PATCH', '/__test/members/:id', {}, ({ params, body }) => [200, store.patchMember(decode(params.id), body)])
    .add('POST', '/__test/translations', {}, ({ body }) => [200, store.setTranslation(body)])
    .add('PATCH', '/__test/config', {}, ({ body }) => {
      if ('messageIntervalMs' in body) {
        if (!Number.isInteger(body.messageIntervalMs) || body.messageIntervalMs < 0) throw new HttpError(400, '"messageIntervalMs" must be a whole number');
        store.messageIntervalMs = body.messageIntervalMs;
      }
      if ('version' in body) store.version = body.version;
      return [200, { messageIntervalMs: store.messageIntervalMs, version: store.version }];
    })
    .add('PUT', '/__test/files/:name', {}, async ({ params, body }) => [200, await files.define(decode(params.name), body)])
    .add('GET', '/__test/feed', {}, async ({ query }) => [
      200,
      await waitFor(query, () => feed.list(), (list) => query.count === undefined || list.length === Number(query.count)),
    ])
    .add('POST', '/__test/feed/send', {}, ({ body }) => {
      if (!('frame' in body)) throw new HttpError(400, 'body needs "frame"');
      feed.send(typeof body.frame === 'string' ? body.frame : JSON.stringify(body.frame));
      return [200, { sent: feed.list().length }];
    })
    .add('POST', '/__test/feed/close', {}, ({ body }) => {
      const code = body.code ?? 1001;
      if (!(code === 1000 || code === 1001 || (Number.isInteger(code) && code >= 3000 && code <= 4999))) {
        throw new HttpError(400, '"code" must be 1000, 1001 or 3000 to 4999');
      }
      const count = feed.list().length;
      feed.closeAll(code, body.reason ?? 'closed by test');
      return [200, { closed: count }];
    });
}
