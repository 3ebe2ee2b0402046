// The organisation's API as the program uses it, the simulated Discord sign-in, and file downloads.
import { HttpError, Router, parseJson } from './http.js';
import { serveFile } from './files.js';

// Route options: auth "member" needs a valid session, "admin" also the admin role.
export function apiRoutes({ store, files, hold }) {
  const json = (ctx) => parseJson(ctx.body);
  return new Router()
    .add('GET', '/api/me', { auth: 'member' }, ({ member }) => [200, store.profile(member)])
    .add('PATCH', '/api/me/org', { auth: 'member' }, (ctx) => [200, store.setOwnOrg(ctx.member, json(ctx))])
    .add('GET', '/api/zelk', { auth: 'member' }, () => [200, store.listOpenCalls()])
    .add('POST', '/api/zelk', { auth: 'member' }, (ctx) => {
      json(ctx); // the body carries nothing, but a broken one is still refused
      const { created, call } = store.createCall(ctx.member);
      return [created ? 201 : 200, call];
    })
    .add('POST', '/api/zelk/:id/respond', { auth: 'member' }, (ctx) => [200, store.respond(ctx.member, ctx.params.id)])
    .add('POST', '/api/zelk/:id/message', { auth: 'member' }, (ctx) => [200, store.addMessage(ctx.member, ctx.params.id, json(ctx))])
    .add('POST', '/api/zelk/:id/close', { auth: 'member' }, (ctx) => [200, store.close(ctx.member, ctx.params.id, json(ctx))])
    .add('GET', '/api/stats', { auth: 'member' }, (ctx) => [200, store.stats(ctx.query.search)])
    .add('GET', '/api/admin/members', { auth: 'admin' }, (ctx) => [200, store.listMembers(ctx.query.search)])
    .add('PATCH', '/api/admin/members/:id', { auth: 'admin' }, (ctx) => [200, store.updateMember(ctx.params.id, json(ctx))])
    .add('POST', '/api/admin/reset-stats', { auth: 'admin' }, () => {
      store.resetStats();
      return [200, { ok: true }];
    })
    .add('GET', '/api/version', {}, () => [200, store.version])
    .add('GET', '/auth/discord/start', {}, (ctx) => {
      store.startSignIn(ctx.query.state);
      const html = signInPage(ctx.query.state, [...store.members.values()]);
      ctx.res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': Buffer.byteLength(html) });
      ctx.res.end(html);
    })
    .add('GET', '/auth/discord/poll', {}, (ctx) => [200, store.pollSignIn(ctx.query.state)])
    .add('GET', '/files/:name', {}, async (ctx) => {
      const file = await files.open(ctx.params.name);
      await serveFile(ctx.req, file, ctx.fault, hold);
    });
}

export function authorise(store, options, token) {
  if (!options.auth) return undefined;
  const member = store.authenticate(token);
  if (options.auth === 'admin' && member.role !== 'admin') throw new HttpError(403, 'admin role required');
  return member;
}

const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

// What the browser shows instead of Discord: pick a member, or refuse the sign-in.
function signInPage(state, members) {
  const buttons = members
    .map((m) => `<button data-member="${escapeHtml(m.id)}">Sign in as ${escapeHtml(m.name)}${m.role === 'admin' ? ' (admin)' : ''}${m.banned ? ' (banned)' : ''}</button>`)
    .join('\n');
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Stand-in Discord sign-in</title>
<style>body{font-family:sans-serif;background:#101014;color:#e8e8e8;max-width:28em;margin:3em auto}
button{display:block;width:100%;margin:.4em 0;padding:.6em;font-size:1em}</style></head>
<body data-state="${escapeHtml(state)}">
<h1>Stand-in Discord sign-in</h1>
<p>Test server: choose who signs in.</p>
${buttons}
<button data-deny="missing_role">Refuse: missing access role</button>
<button data-deny="not_member">Refuse: not a member of the Discord server</button>
<p id="result"></p>
<script>
for (const button of document.querySelectorAll('button')) {
  button.addEventListener('click', async () => {
    const body = button.dataset.member ? { member: button.dataset.member } : { deny: button.dataset.deny };
    const reply = await fetch('/__test/sign-ins/' + encodeURIComponent(document.body.dataset.state), {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
    const answer = await reply.json();
    document.getElementById('result').textContent = reply.ok
      ? 'Done (' + answer.status + '). You can close this tab and go back to VORN ZELK.'
      : 'Failed: ' + answer.error;
  });
}
</script></body></html>
`;
}
