// Runs after the bridge in the isolated script world of the local top frame,
// where the bridge and the host's message handlers live. It carries the
// page's calls and console lines over from the page's own script world. The
// two worlds share only the document: a request is a DOM event on it with a
// text as detail, and so is the answer. Page script cannot reach this
// world's objects, and a frame of another origin cannot reach the document.
(function () {
  'use strict';
  const bridge = globalThis.hostBridge;
  const consoleHandler = window.webkit.messageHandlers.hostConsole;
  const postConsole = consoleHandler.postMessage;
  const apply = Reflect.apply;
  const then = Promise.prototype.then;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const indexOf = String.prototype.indexOf;
  const slice = String.prototype.slice;
  const charCodeAt = String.prototype.charCodeAt;
  const doc = document;
  // The host writes 16 KiB of a console text; one more character tells it
  // that the text was longer.
  const maxConsoleText = 16 * 1024 + 1;
  const levels = ['log', 'info', 'warn', 'error', 'debug', 'table', 'pageerror', 'unhandledrejection'];
  // Console messages on their way to the host, answered when written: past
  // either budget a message is dropped and counted, so a flood neither
  // piles up in the host nor holds up its answers to calls.
  const maxPendingMessages = 64;
  const maxPendingCharacters = 1024 * 1024;
  let pendingMessages = 0;
  let pendingCharacters = 0;
  let dropped = 0;

  function answer(type, detail) {
    doc.dispatchEvent(new CustomEvent('velvor-bridge:' + type, { detail }));
  }

  function onCall(event) {
    let call;
    try {
      call = parse(event.detail);
    } catch (_) {
      return;
    }
    if (!call || typeof call.id !== 'number') return;
    const reply = (outcome) => answer('reply', stringify({ id: call.id, ...outcome }));
    bridge.invoke(call.command, call.args, call.options).then(
      (value) => reply({ ok: true, value }),
      (error) => reply({ ok: false, error: String(error) }),
    );
  }

  function post(message) {
    pendingMessages++;
    pendingCharacters += message.length;
    const written = () => {
      pendingMessages--;
      pendingCharacters -= message.length;
      if (dropped > 0) {
        const count = dropped;
        dropped = 0;
        post(stringify({ dropped: count }));
      }
    };
    apply(then, apply(postConsole, consoleHandler, [message]), [written, written]);
  }

  // A message is the level, a line feed and the text (pageBridge.js).
  function onConsole(event) {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    if (pendingMessages >= maxPendingMessages || pendingCharacters >= maxPendingCharacters) {
      dropped++;
      return;
    }
    const split = apply(indexOf, detail, ['\n']);
    if (split < 0) return;
    const level = apply(slice, detail, [0, split]);
    let text = apply(slice, detail, [split + 1, split + 1 + maxConsoleText]);
    if (text.length === maxConsoleText) {
      // Never end inside a surrogate pair.
      const last = apply(charCodeAt, text, [maxConsoleText - 1]);
      if (last >= 0xd800 && last <= 0xdbff) text = apply(slice, text, [0, maxConsoleText - 1]);
    }
    post(stringify({ level: levels.includes(level) ? level : 'log', text }));
  }

  // Whichever world's script runs second completes the exchange.
  function describe() {
    answer('description', stringify({ osName: bridge.osName, fetchChannelDataCommand: bridge.fetchChannelDataCommand }));
  }

  doc.addEventListener('velvor-bridge:call', onCall);
  doc.addEventListener('velvor-bridge:console', onConsole);
  doc.addEventListener('velvor-bridge:describe', describe);
  describe();
})();
