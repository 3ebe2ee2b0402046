// The page side of the shell's bridge: window.__shell.invoke / registerCallback /
// unregisterCallback, event delivery, and links that leave through the opener.
//
// A backend runs this file at document start and then calls
// installShellBridge(window, transport) with its transport: post(message) sends one
// call (JSON text {cmd, args}) and resolves with the framed answer.

/**
 * @param {Window} window
 * @param {{ post: (message: string) => Promise<string> }} transport
 */
function installShellBridge(window, transport) {
  if (window.__shell) return;
  const callbacks = new Map();
  let nextCallback = 1;

  function invoke(cmd, args = {}, options) {
    let message;
    try {
      message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (err) {
      return Promise.reject(String(err && err.message ? err.message : err));
    }
    void options; // carried for callers; the native side takes only the name and arguments
    return transport.post(message).then((reply) => {
      const answer = installShellBridge.unframe(reply);
      if (answer.ok) return answer.value;
      throw answer.value;
    });
  }

  function registerCallback(fn) {
    if (typeof fn !== 'function') throw new TypeError('registerCallback needs a function');
    const id = nextCallback++;
    callbacks.set(id, fn);
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function deliver(id, data) {
    const fn = callbacks.get(id);
    if (!fn) return;
    try {
      fn(data);
    } catch (err) {
      console.error(err);
    }
  }

  Object.defineProperty(window, '__shell', {
    value: Object.freeze({ invoke, registerCallback, unregisterCallback, __deliver: deliver }),
    writable: false,
    configurable: false,
  });

  // A link meant for a new window, or clicked with Ctrl or Shift, opens with the system's handler.
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.target && e.target.closest ? e.target.closest('a') : null;
    if (!link || !link.href) return;
    if (!(link.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href, window.document.baseURI);
    } catch {
      return;
    }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    e.preventDefault();
    invoke('opener.open_url', { url: url.href }).catch((err) => console.error(err));
  });
}

// An answer is framed as "1" and the value's JSON (resolve), or "0" and the error's
// JSON (reject). The native side frames with Answer::framed; a transport written in
// JS (the page tests' fake shell) frames with installShellBridge.frame.
installShellBridge.frame = function frame(ok, value) {
  return (ok ? '1' : '0') + JSON.stringify(value === undefined ? null : value);
};
installShellBridge.unframe = function unframe(reply) {
  return { ok: reply[0] === '1', value: JSON.parse(reply.slice(1)) };
};
