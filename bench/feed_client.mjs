// A bare live-feed client for bench/overlay_toast.py: prints the arrival of every
// "zelk:new" frame as {"id", "t"} with t in ms since 1970 (fractional), one line each.
// Usage: node bench/feed_client.mjs WS_URL
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const serverDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'tests', 'server');
const WebSocket = createRequire(path.join(serverDir, 'package.json'))('ws');

const socket = new WebSocket(process.argv[2]);
socket.on('open', () => console.log(JSON.stringify({ open: true })));
socket.on('message', (data) => {
  const t = performance.timeOrigin + performance.now();
  const frame = JSON.parse(String(data));
  if (frame.type === 'zelk:new') console.log(JSON.stringify({ id: frame.call.id, t }));
});
socket.on('close', () => process.exit(0));
socket.on('error', (err) => {
  console.error(String(err));
  process.exit(1);
});
