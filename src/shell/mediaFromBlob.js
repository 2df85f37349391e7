// The media stack of WebKitGTK cannot load from the host's own scheme, so
// sources on the page's origin are fetched and handed to the element as Blob
// addresses. Runs in the page's script world of the local top frame, before
// any page script.
(function () {
  'use strict';
  const mediaProto = HTMLMediaElement.prototype;
  const srcProperty = Object.getOwnPropertyDescriptor(mediaProto, 'src');
  const timeProperty = Object.getOwnPropertyDescriptor(mediaProto, 'currentTime');
  const originalPlay = mediaProto.play;
  const pendingSources = new WeakMap();
  const pendingTimes = new WeakMap();
  // The Blob address each element was given, and the last position the page
  // set on that source.
  const blobAddresses = new WeakMap();
  const pageTimes = new WeakMap();
  // WebKit's media source fails a read that starts at a Blob's very end, and
  // GStreamer's type finding sometimes asks for one while the bytes are still
  // arriving: the load then fails as an unsupported source. The same Blob
  // plays when it is loaded again.
  const SOURCE_NOT_SUPPORTED = 4;
  const RELOADS = 8;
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
    pageTimes.delete(element);
    blobAddresses.delete(element);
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
        const blobAddress = URL.createObjectURL(blob);
        blobAddresses.set(element, blobAddress);
        srcProperty.set.call(element, blobAddress);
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
      pageTimes.set(this, Number(seconds));
      if (pendingSources.has(this)) pendingTimes.set(this, Number(seconds));
      else timeProperty.set.call(this, seconds);
    },
  });
  function playReloading(element, reloadsLeft) {
    return originalPlay.call(element).catch((error) => {
      const blobAddress = blobAddresses.get(element);
      const failedToLoad = element.error !== null && element.error.code === SOURCE_NOT_SUPPORTED;
      if (reloadsLeft === 0 || !failedToLoad || blobAddress === undefined || srcProperty.get.call(element) !== blobAddress) {
        throw error;
      }
      srcProperty.set.call(element, blobAddress);
      if (pageTimes.has(element)) timeProperty.set.call(element, pageTimes.get(element));
      return playReloading(element, reloadsLeft - 1);
    });
  }
  mediaProto.play = function () {
    const pending = pendingSources.get(this);
    if (!pending) return playReloading(this, RELOADS);
    return pending.then(() => playReloading(this, RELOADS));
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
