// A scripted HTTP server on the loopback interface: it records every request and
// answers with whatever the test's handler returns. Like the real server it allows
// cross-origin requests, since the pages come from the app's own origin.
import http from 'node:http';

/**
 * @typedef {{status?: number, statusText?: string, headers?: Record<string,string>, body?: string | object}} Reply
 * @param {(req: {method: string, url: string, headers: object, body: string}) => Reply} [handler]
 */
export async function startReplyServer(handler = () => ({ status: 200, body: {} })) {
  const requests = [];
  let answer = handler;
  const cors = {
    'Access-Control-Allow-Origin': '*',
    'Access-Control-Allow-Headers': 'Authorization, Content-Type',
    'Access-Control-Allow-Methods': 'GET, POST, PATCH, PUT, DELETE, OPTIONS',
  };
  const server = http.createServer((req, res) => {
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors);
      res.end();
      return;
    }
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const record = {
        method: req.method,
        url: req.url,
        headers: req.headers,
        body: Buffer.concat(chunks).toString('utf8'),
      };
      requests.push(record);
      const reply = answer(record) ?? {};
      const body =
        reply.body === undefined
          ? ''
          : typeof reply.body === 'string'
            ? reply.body
            : JSON.stringify(reply.body);
      const headers = {
        ...cors,
        'Content-Type': typeof reply.body === 'string' ? 'text/plain' : 'application/json',
        ...reply.headers,
      };
      if (reply.statusText !== undefined) res.statusMessage = reply.statusText;
      res.writeHead(reply.status ?? 200, headers);
      res.end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    answerWith(next) {
      answer = next;
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

/** An address on the loopback interface where nothing listens. */
export async function closedPortUrl() {
  const server = http.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return `http://127.0.0.1:${port}`;
}
