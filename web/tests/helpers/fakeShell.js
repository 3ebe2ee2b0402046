// Stand-in for the page bridge that the native shell injects; the real one exists
// only inside the program's web view.
import { vi } from 'vitest';

export function installFakeShell({ answer } = {}) {
  const log = [];
  const callbacks = new Map();
  let nextCallbackId = 1;
  const shell = {
    log,
    callbacks,
    invoke: vi.fn(async (command, args, options) => {
      log.push(['invoke', command, args, options]);
      if (answer) return answer(command, args, options);
      if (command === 'event.listen') return 42;
      return null;
    }),
    registerCallback: vi.fn((fn) => {
      const id = nextCallbackId++;
      callbacks.set(id, fn);
      log.push(['registerCallback', id]);
      return id;
    }),
    unregisterCallback: vi.fn((id) => {
      callbacks.delete(id);
      log.push(['unregisterCallback', id]);
    }),
    /** What the native side does to deliver an event. */
    deliver(callbackId, data) {
      callbacks.get(callbackId)?.(data);
    },
  };
  globalThis.__shell = shell;
  return shell;
}

export function removeFakeShell() {
  delete globalThis.__shell;
}
