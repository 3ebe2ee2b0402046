// The /ws live feed: every member with a valid session gets every frame.
import { WebSocketServer } from 'ws';
import { HttpError, reasonPhrase } from './http.js';

export const CLOSE_SESSION_ENDED = 4001;
export const CLOSE_BANNED = 4003;

export class Feed {
  constructor(store) {
    this.store = store;
    this.wss = new WebSocketServer({ noServer: true });
    this.clients = new Set(); // { ws, memberId, tokenHash }
    store.on('feed', (frame) => this.broadcast(frame));
    store.on('sessions-changed', () => this.prune());
  }

  // Called for an upgrade on /ws with the token from its query.
  accept(req, socket, head, token) {
    let member;
    try {
      member = this.store.authenticate(token);
    } catch (err) {
      if (!(err instanceof HttpError)) throw err;
      return rejectUpgrade(socket, err.status, err.body);
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => {
      const client = { ws, memberId: member.id, tokenHash: this.store.hashOf(token) };
      this.clients.add(client);
      ws.on('close', () => this.clients.delete(client));
      ws.on('error', () => this.clients.delete(client));
    });
  }

  send(text) {
    for (const { ws } of this.clients) if (ws.readyState === ws.OPEN) ws.send(text);
  }

  broadcast(frame) {
    this.prune();
    this.send(JSON.stringify(frame));
  }

  // Sockets of ended sessions and banned members are closed rather than fed.
  prune() {
    for (const client of this.clients) {
      if (this.store.sessionStillValid(client.tokenHash)) continue;
      const banned = this.store.members.get(client.memberId)?.banned;
      client.ws.close(banned ? CLOSE_BANNED : CLOSE_SESSION_ENDED, banned ? 'banned' : 'session ended');
      this.clients.delete(client);
    }
  }

  closeAll(code = 1001, reason = 'closing') {
    for (const { ws } of this.clients) ws.close(code, reason);
    this.clients.clear();
  }

  terminateAll() {
    for (const { ws } of this.clients) ws.terminate();
    this.clients.clear();
  }

  list() {
    return [...this.clients].map(({ memberId }) => ({ member: memberId }));
  }
}

export function rejectUpgrade(socket, status, body) {
  const text = JSON.stringify(body);
  socket.end(
    `HTTP/1.1 ${status} ${reasonPhrase(status)}\r\n` +
      'Content-Type: application/json; charset=utf-8\r\n' +
      `Content-Length: ${Buffer.byteLength(text)}\r\n` +
      'Connection: close\r\n\r\n' +
      text,
  );
}
