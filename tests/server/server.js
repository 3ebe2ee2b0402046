#!/usr/bin/env node
// Stand-in organisation server for tests and for trying the program by hand.
// Usage: node server.js [--port N] [--seed FILE] [--files DIR] [--log]
// The first line on stdout is {"port":N}, the port it listens on (127.0.0.1 only).
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { createApp } from './lib/app.js';
import { normaliseSeed } from './lib/store.js';

function fail(message) {
  console.error(`server: ${message}`);
  process.exit(2);
}

let options;
try {
  ({ values: options } = parseArgs({
    options: {
      port: { type: 'string', default: '0' },
      seed: { type: 'string', default: fileURLToPath(new URL('./seed.json', import.meta.url)) },
      files: { type: 'string' },
      log: { type: 'boolean', default: false },
    },
  }));
} catch (err) {
  fail(err.message);
}

const port = Number(options.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) fail(`bad port ${options.port}`);

let seed;
try {
  seed = normaliseSeed(JSON.parse(readFileSync(options.seed, 'utf8')));
} catch (err) {
  fail(`cannot use seed ${options.seed}: ${err.message}`);
}

const app = createApp({ seed, filesDir: options.files, log: options.log });
// Installed before the port line: a test may stop the server as soon as it reads it.
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, async () => {
    await app.close();
    process.exit(0);
  });
}
try {
  const chosen = await app.listen(port);
  process.stdout.write(`${JSON.stringify({ port: chosen })}\n`);
} catch (err) {
  fail(`cannot listen on 127.0.0.1:${port}: ${err.message}`);
}

