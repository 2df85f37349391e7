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

  function errorText(error) {
    return error && typeof error.message === 'string' ? error.message : toText(error);
  }

  function invoke(command, args, options) {
    const call = stringify({ cmd: toText(command), payload: args === undefined ? {} : args, options });
    return new PromiseType((resolve, reject) => {
      const sent = PromiseType.resolve(postMessage(invokeKey + call));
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
