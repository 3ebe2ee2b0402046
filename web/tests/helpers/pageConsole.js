// What the page's console prints. The test document's console (happy-dom's) writes
// straight to the process streams, past the test console: a failed request prints
// "GET <address> 500 (Internal Server Error)", a refused connection its error with
// the stack. A test that provokes these takes the lines and asserts on them, so a
// green run prints nothing alarming.
import { vi } from 'vitest';

/** Starts capturing; call restore() when done. */
export function capturePageConsole() {
  /** @type {string[]} */
  const lines = [];
  const spies = [process.stdout, process.stderr].map((stream) =>
    vi.spyOn(stream, 'write').mockImplementation((chunk, ...rest) => {
      lines.push(...String(chunk).split('\n').filter((line) => line !== ''));
      const done = rest.find((arg) => typeof arg === 'function');
      if (done) done();
      return true;
    }),
  );
  return {
    /** The lines printed since the last take, which are then forgotten. */
    take() {
      return lines.splice(0);
    },
    /** Only the first line of each error printed since the last take (no stack lines). */
    takeHeadlines() {
      return lines.splice(0).filter((line) => !/^\s/.test(line) && line !== '}');
    },
    restore() {
      for (const spy of spies) spy.mockRestore();
    },
  };
}

/** The line a page's console prints for a reply outside 200-299. */
export function failedRequestLine(method, url, status, reason) {
  return `${method} ${url} ${status} (${reason})`;
}
