// Runs after the bridge in the isolated script world of the local top frame,
// where the bridge and the host's message handlers live. It carries the
// page's calls and console lines over from the page's own script world. The
// two worlds share only the document: a request is a DOM event on it with a
// JSON text as detail, and so is the answer. Page script cannot reach this
// world's objects, and a frame of another origin cannot reach the document.
(function () {
  'use strict';
  const bridge = globalThis.hostBridge;
  const consoleHandler = window.webkit.messageHandlers.hostConsole;
  const postConsole = consoleHandler.postMessage;
  const apply = Reflect.apply;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const doc = document;
  // A console message of the page is at most 16 Ki characters of text.
  const maxConsoleMessage = 128 * 1024;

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

  function onConsole(event) {
    const message = event.detail;
    if (typeof message === 'string' && message.length <= maxConsoleMessage) {
      apply(postConsole, consoleHandler, [message]);
    }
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
