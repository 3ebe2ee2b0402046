// The main page's own markup, and a fresh copy of its script for each test.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { vi } from 'vitest';

const indexHtml = readFileSync(
  path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'index.html'),
  'utf8',
);

/** Puts the body of index.html into the test document. */
export function showMainPage() {
  const body = indexHtml.match(/<body>([\s\S]*)<\/body>/);
  if (!body) throw new Error('index.html has no body');
  document.body.innerHTML = body[1];
}

/** The page script's modules as a newly loaded page has them: no state carried over. */
export async function freshPageModules() {
  vi.resetModules();
  const [load, alertKey, alertEvents] = await Promise.all([
    import('../../src/main/load.js'),
    import('../../src/main/alertKey.js'),
    import('../../src/main/alertEvents.js'),
  ]);
  // Read through to the module namespaces, so exported page state stays live.
  const modules = [load, alertKey, alertEvents];
  return new Proxy(
    {},
    { get: (_target, name) => modules.find((module) => name in module)?.[name] },
  );
}

/**
 * An answer function for installFakeShell: each command's entry is a value, or a
 * function of the arguments giving the value or a promise. Unlisted commands answer
 * null, event.listen a listener id.
 */
export function answering(table = {}) {
  let nextListener = 100;
  return (command, args) => {
    if (Object.hasOwn(table, command)) {
      const entry = table[command];
      return typeof entry === 'function' ? entry(args) : entry;
    }
    if (command === 'event.listen') return nextListener++;
    return null;
  };
}

/** The commands the page sent, in order, with their arguments. */
export function commandsSent(shell) {
  return shell.log.filter((entry) => entry[0] === 'invoke').map(([, command, args]) => [command, args]);
}

/** Lets pending promise callbacks run. */
export function settle() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
