// The main page's feature modules as a newly loaded page has them, and small helpers
// for the tests of its features.
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeEach, expect, vi } from 'vitest';
import { capturePageConsole } from './helpers/pageConsole.js';

const mainDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'src', 'main');
const moduleFiles = readdirSync(mainDir).filter((name) => name.endsWith('.js')).sort();

/**
 * Every module of src/main loaded afresh, then the shared module of that same load
 * (so `ApiError` is the class the page checks against); names read through to the
 * live exports.
 */
export async function freshMain() {
  vi.resetModules();
  const modules = await Promise.all(moduleFiles.map((name) => import(/* @vite-ignore */ `../src/main/${name}`)));
  modules.push(await import('../src/shared/messageLines.js'));
  return new Proxy(
    {},
    {
      get: (_target, name) => {
        // Not a promise: awaiting the proxy must not find a "then".
        if (typeof name === 'symbol' || name === 'then') return undefined;
        const module = modules.find((m) => name in m);
        if (!module) throw new Error(`no main page module exports ${String(name)}`);
        return module[name];
      },
    },
  );
}

export const byId = (id) => document.getElementById(id);

/** A key press as the browser reports it. */
export function keyDown(code, mods = {}) {
  return new KeyboardEvent('keydown', {
    code,
    key: code,
    ctrlKey: !!mods.ctrl,
    altKey: !!mods.alt,
    shiftKey: !!mods.shift,
    metaKey: !!mods.meta,
    bubbles: true,
    cancelable: true,
  });
}

/** The JSON bodies the reply server received for a method and path. */
export function bodiesOf(server, method, url) {
  return server.requests.filter((r) => r.method === method && r.url === url).map((r) => JSON.parse(r.body || 'null'));
}

const failedRequest = /^(GET|POST|PATCH|PUT|DELETE) http:\/\/127\.0\.0\.1:\d+\/\S* \d{3} \([^)]*\)$/;
const refusedConnection = /^Error: connect ECONNREFUSED 127\.0\.0\.1:\d+$/;

/**
 * The page's console in every test of the file: the failed replies and refused
 * connections that these tests provoke on purpose may print; anything else fails the
 * test.
 */
export function watchPageConsole() {
  let capture;
  beforeEach(() => {
    capture = capturePageConsole();
  });
  afterEach(() => {
    capture.restore();
    const unexpected = capture.takeHeadlines().filter((l) => !failedRequest.test(l) && !refusedConnection.test(l));
    expect(unexpected, 'page console lines no test expected').toEqual([]);
  });
}
