// The loopback test host's transport for the desktop bridge script: one WebSocket to
// the host carries every call and its answer, every channel message and every host
// event, in the order the host sent them. Loaded before the bridge script, which
// takes window.__TREVAMORIX_TRANSPORT__ when there is no desktop window around it.
//
// Page -> host:  {"id": n, "cmd": "...", "args": "<arguments as JSON text>"}
// Host -> page:  {"id": n, "answer": {"ok": reply} | {"err": "text"}}
//                {"channel": "<id>", "index": i, "message": value}
//                {"event": "close-requested" | "file-drop", "payload": value}
//
// The host opens the socket only for the token it printed at start; the harness puts it
// into the page's address as the query parameter hostToken, and this script hands it on.
(() => {
  'use strict';
  if (window.__TREVAMORIX_TRANSPORT__) return;
  const token = new URLSearchParams(location.search).get('hostToken') ?? '';
  const socket = new WebSocket('ws://' + location.host + '/__host/socket?token=' + encodeURIComponent(token));
  const waiting = new Map();
  const queued = [];
  let nextId = 0;
  let closed = false;

  const events = () => window.__TREVAMORIX_HOST_EVENTS__;

  socket.addEventListener('open', () => {
    for (const text of queued.splice(0)) socket.send(text);
  });
  // An answer is {"id":<n>,"answer":<envelope>}: its envelope is handed on as the text it
  // came in, as the desktop window hands it, without reading a large reply twice more here.
  const ANSWER = /^\{"id":(\d+),"answer":/;
  socket.addEventListener('message', (event) => {
    const answer = ANSWER.exec(event.data);
    if (answer && event.data.endsWith('}')) {
      const id = Number(answer[1]);
      const resolve = waiting.get(id);
      waiting.delete(id);
      if (resolve) resolve(event.data.slice(answer[0].length, -1));
      return;
    }
    const message = JSON.parse(event.data);
    if (Object.prototype.hasOwnProperty.call(message, 'id')) {
      const resolve = waiting.get(message.id);
      waiting.delete(message.id);
      if (resolve) resolve(JSON.stringify(message.answer));
    } else if (Object.prototype.hasOwnProperty.call(message, 'channel')) {
      events().deliver(message.channel, message.index, message.message);
    } else if (Object.prototype.hasOwnProperty.call(message, 'event')) {
      events().emit(message.event, message.payload);
    }
  });
  socket.addEventListener('close', () => {
    closed = true;
    const gone = JSON.stringify({ err: 'The test host closed the connection.' });
    for (const resolve of waiting.values()) resolve(gone);
    waiting.clear();
  });

  const transport = ({ cmd, args }) =>
    new Promise((resolve) => {
      if (closed) {
        resolve(JSON.stringify({ err: 'The test host closed the connection.' }));
        return;
      }
      const id = nextId++;
      waiting.set(id, resolve);
      const text = JSON.stringify({ id, cmd, args });
      if (socket.readyState === WebSocket.OPEN) socket.send(text);
      else queued.push(text);
    });

  Object.defineProperty(window, '__TREVAMORIX_TRANSPORT__', {
    value: transport,
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
