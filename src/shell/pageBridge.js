// The page's side of the host bridge, in the page's own script world of the
// local top frame: `hostBridge.invoke` and the console forwarder. Neither the
// key nor a message handler exists in this world; each call and console line
// goes as a DOM event to the isolated world that holds them (bridgeRelay.js),
// and the answer comes back the same way. What it uses is captured before
// any page script runs.
(function () {
  'use strict';
  if (window.hostBridge) return;

  const doc = document;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const apply = Reflect.apply;
  const dispatchEvent = EventTarget.prototype.dispatchEvent;
  const addEventListener = EventTarget.prototype.addEventListener;
  const EventType = CustomEvent;
  const PromiseType = Promise;
  const MapType = Map;
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const mapDelete = Map.prototype.delete;
  const freeze = Object.freeze;
  const toText = String;
  // The host keeps 16 KiB of a console line; one more character tells it
  // that the text was longer.
  const maxConsoleText = 16 * 1024 + 1;
  // The host's cap on a call: a larger call is refused here at once, with
  // the host's own reason, instead of being copied from world to world.
  const maxCallLength = 65536;

  function send(type, detail) {
    apply(dispatchEvent, doc, [new EventType('velvor-bridge:' + type, { __proto__: null, detail })]);
  }
  function listen(type, handler) {
    apply(addEventListener, doc, ['velvor-bridge:' + type, handler]);
  }
  function parsed(event) {
    try {
      return typeof event.detail === 'string' ? parse(event.detail) : null;
    } catch (_) {
      return null;
    }
  }

  const pending = new MapType();
  let nextId = 1;
  listen('reply', (event) => {
    const reply = parsed(event);
    const call = reply && apply(mapGet, pending, [reply.id]);
    if (!call) return;
    apply(mapDelete, pending, [reply.id]);
    if (reply.ok) call.resolve(reply.value);
    else call.reject(reply.error);
  });

  const description = { __proto__: null, osName: undefined, fetchChannelDataCommand: undefined };
  listen('description', (event) => {
    const values = parsed(event);
    if (!values) return;
    description.osName = values.osName;
    description.fetchChannelDataCommand = values.fetchChannelDataCommand;
  });
  send('describe', null);

  function invoke(command, args, options) {
    return new PromiseType((resolve, reject) => {
      const id = nextId++;
      const call = stringify({ id, command, args: args === undefined ? {} : args, options });
      // Characters, not bytes: the isolated world checks the exact size.
      if (call.length > maxCallLength) {
        reject('invalid message: too large');
        return;
      }
      apply(mapSet, pending, [id, { __proto__: null, resolve, reject }]);
      send('call', call);
    });
  }

  Object.defineProperty(window, 'hostBridge', {
    value: freeze({
      invoke,
      get osName() {
        return description.osName;
      },
      get fetchChannelDataCommand() {
        return description.fetchChannelDataCommand;
      },
    }),
    writable: false,
    configurable: false,
    enumerable: false,
  });

  // The page's console, forwarded to the host's standard output.
  // An error as its name and message, then the frames of its stack
  // (JavaScriptCore's `stack` holds only the frames).
  function describeError(error) {
    const name = toText(error.name);
    const message = toText(error.message);
    const stack = typeof error.stack === 'string' ? error.stack : '';
    const head = message === '' ? name : name === '' ? message : name + ': ' + message;
    return stack === '' ? head : head + '\n' + stack;
  }
  function describeValue(value) {
    if (typeof value === 'string') return value;
    if (value instanceof Error) return describeError(value);
    if (value instanceof Event) {
      // Events have no own enumerable fields worth printing but their type.
      const fields = { type: value.type };
      if ('detail' in value) fields.detail = value.detail;
      return value.constructor.name + ' ' + describeValue(fields);
    }
    try {
      const text = stringify(value);
      return text === undefined ? String(value) : text;
    } catch (_) {
      return String(value);
    }
  }
  function forward(level, values) {
    try {
      let text = values.map(describeValue).join(' ');
      if (text.length > maxConsoleText) {
        // Cut between characters, never inside a surrogate pair.
        const last = text.charCodeAt(maxConsoleText - 1);
        const end = last >= 0xd800 && last <= 0xdbff ? maxConsoleText - 1 : maxConsoleText;
        text = text.slice(0, end);
      }
      // The level, a line feed, the text: the relay needs no parser.
      send('console', level + '\n' + text);
    } catch (_) {
      // The console must never break the page.
    }
  }
  for (const level of ['log', 'info', 'warn', 'error', 'debug', 'table']) {
    const original = console[level];
    if (typeof original !== 'function') continue;
    console[level] = function (...values) {
      forward(level, values);
      return original.apply(this, values);
    };
  }
  const timers = new MapType();
  const originalTime = console.time;
  const originalTimeEnd = console.timeEnd;
  console.time = function (label = 'default') {
    apply(mapSet, timers, [String(label), performance.now()]);
    return originalTime.apply(this, arguments);
  };
  console.timeEnd = function (label = 'default') {
    const start = apply(mapGet, timers, [String(label)]);
    if (start !== undefined) {
      apply(mapDelete, timers, [String(label)]);
      forward('log', [String(label) + ': ' + (performance.now() - start) + ' ms']);
    }
    return originalTimeEnd.apply(this, arguments);
  };
  window.addEventListener('error', (event) => {
    forward('pageerror', [event.error instanceof Error ? event.error : String(event.message)]);
  });
  window.addEventListener('unhandledrejection', (event) => {
    forward('unhandledrejection', [event.reason]);
  });
})();
