// Installed by the host before any page script, on every document load.
(function () {
  'use strict';
  if (window.hostBridge) return;

  const postMessage = __POST_MESSAGE__;
  const osName = __OS_NAME__;
  const fetchChannelDataCommand = __FETCH_CHANNEL_DATA_COMMAND__;
  const invokeKey = __INVOKE_KEY__;
  const handlers = window.webkit.messageHandlers;

  function invoke(command, args, options) {
    const message = JSON.stringify({ cmd: command, payload: args === undefined ? {} : args, options, key: invokeKey });
    return Promise.resolve(postMessage(message)).catch((error) => {
      throw error && typeof error.message === 'string' ? error.message : String(error);
    });
  }

  Object.defineProperty(window, 'hostBridge', {
    value: Object.freeze({ invoke, osName, fetchChannelDataCommand }),
    writable: false,
    configurable: false,
    enumerable: false,
  });

  // The page's console, forwarded to the host's standard output.
  function describe(value) {
    if (typeof value === 'string') return value;
    if (value instanceof Error) return value.stack || String(value);
    if (value instanceof Event) {
      // Events have no own enumerable fields worth printing but their type.
      const fields = { type: value.type };
      if ('detail' in value) fields.detail = value.detail;
      return value.constructor.name + ' ' + describe(fields);
    }
    try {
      const text = JSON.stringify(value);
      return text === undefined ? String(value) : text;
    } catch (_) {
      return String(value);
    }
  }
  function forward(level, values) {
    try {
      handlers.hostConsole.postMessage(JSON.stringify({ level, text: values.map(describe).join(' ') }));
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
  const timers = new Map();
  const originalTime = console.time;
  const originalTimeEnd = console.timeEnd;
  console.time = function (label = 'default') {
    timers.set(String(label), performance.now());
    return originalTime.apply(this, arguments);
  };
  console.timeEnd = function (label = 'default') {
    const start = timers.get(String(label));
    if (start !== undefined) {
      timers.delete(String(label));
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

  // The media stack cannot load from the host's own scheme, so sources on the
  // page's origin are fetched and handed to the element as Blob addresses.
  const mediaProto = HTMLMediaElement.prototype;
  const srcProperty = Object.getOwnPropertyDescriptor(mediaProto, 'src');
  const timeProperty = Object.getOwnPropertyDescriptor(mediaProto, 'currentTime');
  const originalPlay = mediaProto.play;
  const pendingSources = new WeakMap();
  const pendingTimes = new WeakMap();
  function isLocal(address) {
    try {
      const url = new URL(address, document.baseURI);
      return url.origin === window.location.origin && url.protocol !== 'blob:' && url.protocol !== 'data:';
    } catch (_) {
      return false;
    }
  }
  function setSource(element, address) {
    const text = String(address);
    pendingTimes.delete(element);
    if (!isLocal(text)) {
      pendingSources.delete(element);
      srcProperty.set.call(element, text);
      return;
    }
    let pending = null;
    pending = fetch(new URL(text, document.baseURI).href)
      .then((response) => {
        if (!response.ok) throw new Error('media request failed: ' + response.status);
        return response.blob();
      })
      .then((blob) => {
        if (pendingSources.get(element) !== pending) return;
        pendingSources.delete(element);
        srcProperty.set.call(element, URL.createObjectURL(blob));
        // A position set while the bytes were on their way applies now.
        if (pendingTimes.has(element)) {
          timeProperty.set.call(element, pendingTimes.get(element));
          pendingTimes.delete(element);
        }
      });
    pendingSources.set(element, pending);
    pending.catch(() => {});
  }
  Object.defineProperty(mediaProto, 'src', {
    configurable: true,
    enumerable: srcProperty.enumerable,
    get() {
      return srcProperty.get.call(this);
    },
    set(address) {
      setSource(this, address);
    },
  });
  Object.defineProperty(mediaProto, 'currentTime', {
    configurable: true,
    enumerable: timeProperty.enumerable,
    get() {
      return pendingTimes.has(this) ? pendingTimes.get(this) : timeProperty.get.call(this);
    },
    set(seconds) {
      if (pendingSources.has(this)) pendingTimes.set(this, Number(seconds));
      else timeProperty.set.call(this, seconds);
    },
  });
  mediaProto.play = function () {
    const pending = pendingSources.get(this);
    if (!pending) return originalPlay.call(this);
    return pending.then(() => originalPlay.call(this));
  };
  const NativeAudio = window.Audio;
  function Audio(address) {
    const element = new NativeAudio();
    if (address !== undefined) setSource(element, address);
    return element;
  }
  Audio.prototype = NativeAudio.prototype;
  window.Audio = Audio;
})();
