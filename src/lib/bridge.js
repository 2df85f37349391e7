// The key-holding half of the host bridge. The host runs it before any page
// script, in a place that page script cannot reach (with WebKitGTK an
// isolated script world of the local top frame), and installs `hostBridge`
// on the global scope of that place. A call is sent as one text: the invoke
// key followed by the call as JSON. The key lives only in this closure and is
// joined to text that is already serialised, so no `toJSON` hook or getter
// ever sees it; everything used to send is captured before any other script
// runs.
(function () {
  'use strict';
  if (globalThis.hostBridge) return;

  const postMessage = __POST_MESSAGE__;
  const osName = __OS_NAME__;
  const fetchChannelDataCommand = __FETCH_CHANNEL_DATA_COMMAND__;
  const invokeKey = __INVOKE_KEY__;

  const stringify = JSON.stringify;
  const apply = Reflect.apply;
  const PromiseType = Promise;
  const then = Promise.prototype.then;
  const toText = String;
  const freeze = Object.freeze;
  const charCodeAt = String.prototype.charCodeAt;
  // The host's cap on a message, in bytes of UTF-8. A larger one is refused
  // here, before the host has to take and copy it.
  const maxMessageBytes = 65536;

  function errorText(error) {
    return error && typeof error.message === 'string' ? error.message : toText(error);
  }

  // Whether the text takes more than `limit` bytes as UTF-8 (a lone
  // surrogate becomes U+FFFD, three bytes).
  function exceedsUtf8Bytes(text, limit) {
    if (text.length > limit) return true;
    if (text.length * 3 <= limit) return false;
    let bytes = 0;
    for (let i = 0; i < text.length; i++) {
      const unit = apply(charCodeAt, text, [i]);
      if (unit < 0x80) bytes += 1;
      else if (unit < 0x800) bytes += 2;
      else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
        const next = apply(charCodeAt, text, [i + 1]);
        if (next >= 0xdc00 && next <= 0xdfff) {
          bytes += 4;
          i++;
        } else bytes += 3;
      } else bytes += 3;
      if (bytes > limit) return true;
    }
    return false;
  }

  function invoke(command, args, options) {
    return new PromiseType((resolve, reject) => {
      const message = invokeKey + stringify({ cmd: toText(command), payload: args === undefined ? {} : args, options });
      if (exceedsUtf8Bytes(message, maxMessageBytes)) {
        reject('invalid message: too large');
        return;
      }
      const sent = PromiseType.resolve(postMessage(message));
      apply(then, sent, [resolve, (error) => reject(errorText(error))]);
    });
  }

  Object.defineProperty(globalThis, 'hostBridge', {
    value: freeze({ invoke, osName, fetchChannelDataCommand }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
