// Small HTTP helpers shared by the API and the control routes.
import { STATUS_CODES } from 'node:http';

export class HttpError extends Error {
  constructor(status, error, extra = {}) {
    super(error);
    this.status = status;
    this.body = { error, ...extra };
  }
}

export const now = () => performance.timeOrigin + performance.now();

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function sendJson(res, status, value) {
  const text = JSON.stringify(value);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
  });
  res.end(text);
}

export function sendError(res, err) {
  if (err instanceof HttpError) return sendJson(res, err.status, err.body);
  console.error(err);
  sendJson(res, 500, { error: 'internal error' });
}

export function reasonPhrase(status) {
  return STATUS_CODES[status] ?? '';
}

// Split by hand: new URL() would read a path such as "//api/me" as a host.
export function splitUrl(rawUrl) {
  const q = rawUrl.indexOf('?');
  const path = q < 0 ? rawUrl : rawUrl.slice(0, q);
  const search = q < 0 ? '' : rawUrl.slice(q);
  const query = Object.fromEntries(new URLSearchParams(search));
  return { path, search, query };
}

export function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(new HttpError(413, 'request body too large'));
        req.resume();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// An empty body counts as an empty object: the alert request posts nothing with a JSON content type.
export function parseJson(buffer) {
  const text = buffer.toString('utf8');
  if (text.trim() === '') return {};
  try {
    return JSON.parse(text);
  } catch {
    throw new HttpError(400, 'invalid JSON body');
  }
}

export function bearerToken(header) {
  const match = /^Bearer (.*)$/i.exec(header ?? '');
  return match ? match[1].trim() : '';
}

// Routes are "METHOD /path/:param"; a match gives the handler and the params.
export class Router {
  constructor() {
    this.routes = [];
  }

  add(method, pattern, options, handler) {
    const names = [];
    const source = pattern.replace(/:(\w+)/g, (_, name) => {
      names.push(name);
      return '([^/]+)';
    });
    this.routes.push({ method, regex: new RegExp(`^${source}$`), names, options, handler });
    return this;
  }

  match(method, path) {
    let pathKnown = false;
    for (const route of this.routes) {
      const m = route.regex.exec(path);
      if (!m) continue;
      pathKnown = true;
      if (route.method !== method && !(route.method === 'GET' && method === 'HEAD')) continue;
      const params = Object.fromEntries(route.names.map((name, i) => [name, m[i + 1]]));
      return { route, params };
    }
    if (pathKnown) throw new HttpError(405, 'method not allowed');
    throw new HttpError(404, 'not found');
  }
}
