// The page side of the bridge: window.__shell.invoke / registerCallback /
// unregisterCallback, event delivery, and links that leave through the opener.
#include "shell/gtk/impl.hpp"

namespace shell::gtk {

// Does nothing when the bridge is already there or the page has no native channel. A reply is one
// status character followed by JSON: '1{"a":2}' resolves to the object, while any other first
// character rejects with the parsed value. Arguments that cannot be serialised also give a
// rejected promise, not a throw. Callback ids count up from 1 and are not reused within a page; a
// delivery for an unregistered id is dropped. The click listener sits on window, so page handlers
// that ran earlier can keep a link by calling preventDefault, and addresses with other schemes
// keep their normal behaviour.
const char* const bridge_script = R"JS((() => {
  if (window.__shell) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.__shell;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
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
    return post(message).then((reply) => {
      const value = JSON.parse(reply.slice(1));
      if (reply[0] === '1') return value;
      throw value;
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
      url = new URL(link.href, document.baseURI);
    } catch {
      return;
    }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    e.preventDefault();
    invoke('opener.open_url', { url: url.href }).catch((err) => console.error(err));
  });
})();
)JS";

}  // namespace shell::gtk
