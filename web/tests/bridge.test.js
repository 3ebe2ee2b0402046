import { afterEach, describe, expect, it } from 'vitest';
import { emitEventTo, invoke, listenEvent } from '../src/shared/messageLines.js';
import { installFakeShell, removeFakeShell } from './helpers/fakeShell.js';

afterEach(removeFakeShell);

describe('invoke', () => {
  it('passes the command, an empty argument object by default, and the options', async () => {
    const shell = installFakeShell({ answer: () => ({ ok: true }) });
    const options = { headers: { x: 1 } };
    await expect(invoke('app.version')).resolves.toEqual({ ok: true });
    await invoke('alert_page_ack', { pressId: 3, step: 'sent' }, options);
    expect(shell.invoke.mock.calls).toEqual([
      ['app.version', {}, undefined],
      ['alert_page_ack', { pressId: 3, step: 'sent' }, options],
    ]);
    expect(shell.invoke.mock.calls[1][2]).toBe(options);
  });

  it('rejects with the command error text unchanged', async () => {
    installFakeShell({
      answer: () => Promise.reject('invalid server address'),
    });
    await expect(invoke('alert_set_session', { serverUrl: 'x', token: '' })).rejects.toBe(
      'invalid server address',
    );
  });

  it('rejects, not throws, without a page bridge', async () => {
    const call = invoke('app.version');
    await expect(call).rejects.toThrow('page bridge is not available');
  });
});

describe('listenEvent', () => {
  it('registers a page callback, listens for any source, and hands events to the handler', async () => {
    const shell = installFakeShell();
    const seen = [];
    await listenEvent('alert-key', (event) => seen.push(event));

    expect(shell.log).toEqual([
      ['registerCallback', 1],
      ['invoke', 'event.listen', { event: 'alert-key', target: { kind: 'any' }, handler: 1 }, undefined],
    ]);
    shell.deliver(1, { event: 'alert-key', id: 42, payload: { press_id: 1, state: 'pressed' } });
    expect(seen).toEqual([{ event: 'alert-key', id: 42, payload: { press_id: 1, state: 'pressed' } }]);
  });

  it('unsubscribes by dropping the page callback first, then the listener', async () => {
    const shell = installFakeShell();
    const unlisten = await listenEvent('alert-sent', () => {});
    shell.log.length = 0;
    await unlisten();
    expect(shell.log).toEqual([
      ['unregisterCallback', 1],
      ['invoke', 'event.unlisten', { event: 'alert-sent', eventId: 42 }, undefined],
    ]);
  });

  it('a refused subscription rejects and leaves no page callback behind', async () => {
    const shell = installFakeShell({
      answer: (command) => (command === 'event.listen' ? Promise.reject('not allowed') : null),
    });
    await expect(listenEvent('demo-alert', () => {})).rejects.toBe('not allowed');
    expect(shell.callbacks.size).toBe(0);
  });
});

describe('emitEventTo', () => {
  it('emits to the window with the label and resolves with no value', async () => {
    const shell = installFakeShell({ answer: () => 'ignored' });
    await expect(emitEventTo('overlay', 'demo-alert', { sent: true })).resolves.toBeUndefined();
    expect(shell.invoke.mock.calls).toEqual([
      [
        'event.emit_to',
        { target: { kind: 'window', label: 'overlay' }, event: 'demo-alert', payload: { sent: true } },
        undefined,
      ],
    ]);
  });
});
