// The page bridge script itself (src/shell/bridge.js), over a transport of the test's.
import { describe, expect, it, vi } from 'vitest';
import { loadBridge } from './helpers/fakeShell.js';

/** A bridge on a window of its own; `reply(message)` answers each post. */
function bridgeWith(reply = () => '1null') {
  const install = loadBridge();
  const posted = [];
  const handlers = {};
  const win = {
    document,
    addEventListener(type, fn) {
      handlers[type] = fn;
    },
  };
  install(win, {
    post: async (message) => {
      posted.push(message);
      return reply(message);
    },
  });
  return { install, bridge: win.__shell, win, posted, handlers };
}

describe('framing', () => {
  const cases = [
    { ok: true, value: { a: 1, b: [true, null] }, framed: '1{"a":1,"b":[true,null]}' },
    { ok: true, value: 'text', framed: '1"text"' },
    { ok: true, value: undefined, framed: '1null', back: null },
    { ok: false, value: 'window not found', framed: '0"window not found"' },
    { ok: false, value: 'say "hi"\n', framed: '0"say \\"hi\\"\\n"' },
  ];
  it.each(cases)('$framed', ({ ok, value, framed, back }) => {
    const install = loadBridge();
    expect(install.frame(ok, value)).toBe(framed);
    expect(install.unframe(framed)).toEqual({ ok, value: back === undefined ? value : back });
  });
});

describe('invoke', () => {
  it('posts the command and its arguments, an empty object by default', async () => {
    const { bridge, posted } = bridgeWith();
    await bridge.invoke('app.version');
    await bridge.invoke('alert_page_ack', { pressId: 3 }, { ignored: true });
    await bridge.invoke(7, undefined);
    expect(posted.map((m) => JSON.parse(m))).toEqual([
      { cmd: 'app.version', args: {} },
      { cmd: 'alert_page_ack', args: { pressId: 3 } },
      { cmd: '7', args: {} },
    ]);
  });

  it('resolves with a "1" answer and rejects with a "0" answer', async () => {
    const { bridge } = bridgeWith((m) => (JSON.parse(m).cmd === 'good' ? '1{"n":2}' : '0"refused"'));
    await expect(bridge.invoke('good')).resolves.toEqual({ n: 2 });
    await expect(bridge.invoke('bad')).rejects.toBe('refused');
  });

  it('rejects arguments that are not JSON, and posts nothing', async () => {
    const { bridge, posted } = bridgeWith();
    const cyclic = {};
    cyclic.self = cyclic;
    await expect(bridge.invoke('x', cyclic)).rejects.toMatch(/circular/i);
    await expect(bridge.invoke('x', { n: 1n })).rejects.toMatch(/BigInt/i);
    expect(posted).toEqual([]);
  });

  it('hands a failure of the transport on as it is', async () => {
    const failure = new Error('handler gone');
    const { bridge } = bridgeWith(() => {
      throw failure;
    });
    await expect(bridge.invoke('x')).rejects.toBe(failure);
  });
});

describe('callbacks', () => {
  it('numbers callbacks from 1 and delivers to the one named', () => {
    const { bridge } = bridgeWith();
    const seen = [];
    const a = bridge.registerCallback((e) => seen.push(['a', e]));
    const b = bridge.registerCallback((e) => seen.push(['b', e]));
    expect([a, b]).toEqual([1, 2]);
    bridge.__deliver(2, { n: 1 });
    bridge.__deliver(9, { n: 2 });
    bridge.unregisterCallback(2);
    bridge.__deliver(2, { n: 3 });
    bridge.__deliver(1, { n: 4 });
    expect(seen).toEqual([['b', { n: 1 }], ['a', { n: 4 }]]);
  });

  it('refuses a callback that is not a function', () => {
    const { bridge } = bridgeWith();
    expect(() => bridge.registerCallback('x')).toThrow(TypeError);
  });

  it('logs a callback that throws, and goes on', () => {
    const { bridge } = bridgeWith();
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const boom = new Error('boom');
    const id = bridge.registerCallback(() => {
      throw boom;
    });
    expect(() => bridge.__deliver(id, {})).not.toThrow();
    expect(logged).toHaveBeenCalledWith(boom);
    logged.mockRestore();
  });

  it('is installed once, and cannot be replaced', () => {
    const { install, bridge, win } = bridgeWith();
    install(win, { post: async () => '1null' });
    expect(win.__shell).toBe(bridge);
    expect(() => {
      'use strict';
      win.__shell = {};
    }).toThrow(TypeError);
    expect(Object.isFrozen(bridge)).toBe(true);
  });
});

describe('links', () => {
  function click(handlers, href, { target = '', ...keys } = {}) {
    const link = document.createElement('a');
    link.href = href;
    link.target = target;
    const inner = document.createElement('span');
    link.append(inner);
    const event = { button: 0, target: inner, defaultPrevented: false, preventDefault: vi.fn(), ...keys };
    handlers.click(event);
    return event.preventDefault.mock.calls.length > 0;
  }
  const cases = [
    { href: 'https://vorn.example/help', how: { target: '_blank' }, opened: true },
    { href: 'http://vorn.example/', how: { ctrlKey: true }, opened: true },
    { href: 'mailto:help@vorn.example', how: { shiftKey: true }, opened: true },
    { href: 'tel:+100', how: { target: '_blank' }, opened: true },
    { href: 'https://vorn.example/', how: {}, opened: false },
    { href: 'javascript:alert(1)', how: { target: '_blank' }, opened: false },
    { href: 'file:///etc/passwd', how: { target: '_blank' }, opened: false },
    { href: 'https://vorn.example/', how: { target: '_blank', button: 1 }, opened: false },
    { href: 'https://vorn.example/', how: { target: '_blank', altKey: true }, opened: false },
    { href: 'https://vorn.example/', how: { target: '_blank', defaultPrevented: true }, opened: false },
  ];
  it.each(cases)('$href $how: opened $opened', async ({ href, how, opened }) => {
    const { handlers, posted } = bridgeWith();
    expect(click(handlers, href, how)).toBe(opened);
    await Promise.resolve();
    const expected = opened ? [{ cmd: 'opener.open_url', args: { url: new URL(href).href } }] : [];
    expect(posted.map((m) => JSON.parse(m))).toEqual(expected);
  });
});
