// The page bridge that the native shell injects (src/shell/bridge.js, the same file),
// over a fake transport whose answers come from the test.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { vi } from 'vitest';

const here = dirname(fileURLToPath(import.meta.url));
const bridgeSource = readFileSync(resolve(here, '../../../src/shell/bridge.js'), 'utf8');

/** The bridge file's installShellBridge, evaluated afresh. */
export function loadBridge() {
  return new Function(`${bridgeSource}\nreturn installShellBridge;`)();
}

let installed = null;

/**
 * Installs the real bridge as globalThis.__shell. `answer(command, args)` answers each
 * call with a value or a promise: a value goes back as JSON, a rejection with a text
 * is the command's error, any other rejection a failure of the transport. Without
 * it, event.listen answers 42 and everything else null.
 */
export function installFakeShell({ answer } = {}) {
  removeFakeShell();
  const install = loadBridge();
  const log = [];
  const callbacks = new Map();
  const posted = [];
  const transport = {
    post: vi.fn(async (message) => {
      posted.push(message);
      const { cmd, args } = JSON.parse(message);
      let value;
      try {
        value = answer ? await answer(cmd, args) : cmd === 'event.listen' ? 42 : null;
      } catch (err) {
        // The native side refuses with a text; anything else (an Error) is a failure
        // of the transport itself, which the bridge hands on as it is.
        if (typeof err !== 'string') throw err;
        return install.frame(false, err);
      }
      return install.frame(true, value);
    }),
  };
  // The bridge defines __shell on a window of its own (the real one is not configurable);
  // its listeners go to the test's window.
  const listeners = [];
  const target = {
    document: globalThis.document,
    addEventListener(type, fn, options) {
      listeners.push([type, fn, options]);
      globalThis.addEventListener?.(type, fn, options);
    },
  };
  install(target, transport);
  const bridge = target.__shell;
  const shell = {
    log,
    callbacks,
    posted,
    transport,
    bridge,
    invoke: vi.fn((command, args, options) => {
      log.push(['invoke', command, args, options]);
      return bridge.invoke(command, args, options);
    }),
    registerCallback: vi.fn((fn) => {
      const id = bridge.registerCallback(fn);
      callbacks.set(id, fn);
      log.push(['registerCallback', id]);
      return id;
    }),
    unregisterCallback: vi.fn((id) => {
      bridge.unregisterCallback(id);
      callbacks.delete(id);
      log.push(['unregisterCallback', id]);
    }),
    /** What the native side does to deliver an event. */
    deliver(callbackId, data) {
      bridge.__deliver(callbackId, data);
    },
  };
  globalThis.__shell = shell;
  installed = { listeners };
  return shell;
}

export function removeFakeShell() {
  if (installed) {
    for (const [type, fn, options] of installed.listeners) globalThis.removeEventListener?.(type, fn, options);
    installed = null;
  }
  delete globalThis.__shell;
}
