// The page's view of the desktop program, injected before the page's own scripts run.
//
// window.__TREVAMORIX__ (frozen):
//   invoke(cmd, args)         -> Promise: resolves with the JSON reply, rejects with the
//                                host's text (a plain string, not an Error)
//   new Channel(onmessage)    -> a message channel to pass inside invoke's args; the host's
//                                messages reach onmessage in the order it sent them
//   listen(event, handler)    -> Promise<unlisten()>; events: "close-requested" (handler gets
//                                an event with preventDefault(); unless prevented the window
//                                is destroyed) and "file-drop" (handler gets {paths})
//   dialog.open({multiple, filters: [{name, extensions}]}) -> null | path | [paths]
//   dialog.save({defaultPath, filters: [{name, extensions}]}) -> null | path
//   opener.openUrl(url), opener.openPath(path)
//   window.destroy(), app.version(), clipboard.writeText(text)
// A host answers through window.__TREVAMORIX_HOST_EVENTS__ (frozen):
//   deliver(channelId, index, message)  message number `index` (from 0) of a channel
//   emit(event, payload)                raises a host event
(() => {
  'use strict';
  if (window.__TREVAMORIX__) return;
  // The desktop window's script-message handler, or a transport a test host installs
  // first: a function taking {cmd, args} (args as JSON text) and resolving with the
  // answer envelope {"ok": reply} or {"err": text} as JSON text. The desktop program
  // sends the envelope as the reply's error text (it makes no JavaScript values), so the
  // handler's rejection carries it.
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.trevamorix;
  const post = handler
    ? (message) => handler.postMessage(message).then(
        (text) => text,
        (carried) => (carried !== null && typeof carried === 'object' ? carried.message : carried),
      )
    : window.__TREVAMORIX_TRANSPORT__;
  if (typeof post !== 'function') return;

  // Text that is no envelope (the engine's own failure) is the call's error text.
  const envelope = (text) => {
    try {
      const answer = JSON.parse(text);
      if (answer !== null && typeof answer === 'object') return answer;
    } catch {
      // not JSON
    }
    return { err: String(text) };
  };

  const invoke = async (cmd, args) => {
    const answer = envelope(await post({ cmd: String(cmd), args: JSON.stringify(args ?? {}) }));
    if (Object.prototype.hasOwnProperty.call(answer, 'err')) throw answer.err;
    return answer.ok;
  };

  // Channel ids carry a per-document prefix so messages meant for an earlier document
  // (before a reload) never reach a channel of this one.
  const documentKey = crypto.randomUUID();
  const channels = new Map();
  let channelCount = 0;

  class Channel {
    #id;
    constructor(onmessage) {
      channelCount += 1;
      this.#id = documentKey + ':' + channelCount;
      this.onmessage = typeof onmessage === 'function' ? onmessage : () => {};
      channels.set(this.#id, { channel: this, next: 0, held: new Map() });
    }
    get id() {
      return this.#id;
    }
    toJSON() {
      return { __channel: this.#id };
    }
  }

  // A message that overtakes an earlier one is held back until the earlier one is delivered.
  const deliver = (id, index, message) => {
    const entry = channels.get(id);
    if (!entry) return;
    entry.held.set(index, message);
    while (entry.held.has(entry.next)) {
      const next = entry.held.get(entry.next);
      entry.held.delete(entry.next);
      entry.next += 1;
      try {
        entry.channel.onmessage(next);
      } catch (error) {
        console.error(error);
      }
    }
  };

  const listeners = new Map();
  const listen = async (event, callback) => {
    const name = String(event);
    let set = listeners.get(name);
    if (!set) {
      set = new Set();
      listeners.set(name, set);
    }
    const entry = { callback };
    set.add(entry);
    if (set.size === 1) await invoke('event.listen', { event: name });
    return async () => {
      if (!set.delete(entry)) return;
      if (set.size === 0 && listeners.get(name) === set) {
        listeners.delete(name);
        await invoke('event.unlisten', { event: name });
      }
    };
  };

  const emit = (name, payload) => {
    const set = listeners.get(name);
    if (name === 'close-requested') {
      let prevented = false;
      const event = Object.freeze({ preventDefault: () => { prevented = true; } });
      for (const { callback } of set ?? []) {
        try {
          callback(event);
        } catch (error) {
          console.error(error);
        }
      }
      if (!prevented) invoke('window.destroy').catch((error) => console.error(error));
      return;
    }
    for (const { callback } of set ?? []) {
      try {
        callback(payload);
      } catch (error) {
        console.error(error);
      }
    }
  };

  const host = Object.freeze({
    invoke,
    Channel,
    listen,
    dialog: Object.freeze({
      open: (options = {}) => invoke('dialog.open', { multiple: Boolean(options.multiple), filters: options.filters ?? [] }),
      save: (options = {}) =>
        invoke('dialog.save', { defaultPath: options.defaultPath ?? null, filters: options.filters ?? [] }),
    }),
    opener: Object.freeze({
      openUrl: (url) => invoke('opener.open_url', { url }),
      openPath: (path) => invoke('opener.open_path', { path }),
    }),
    window: Object.freeze({ destroy: () => invoke('window.destroy') }),
    app: Object.freeze({ version: () => invoke('app.version') }),
    clipboard: Object.freeze({ writeText: (text) => invoke('clipboard.write_text', { text: String(text) }) }),
  });

  Object.defineProperty(window, '__TREVAMORIX__', { value: host, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, '__TREVAMORIX_HOST_EVENTS__', {
    value: Object.freeze({ deliver, emit }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
