// Exercises the host bridge and the media path; every finding is one
// console line "check <name> <json>" that the host test reads from stdout.
const report = (name, value) => console.log('check ' + name + ' ' + JSON.stringify(value));

async function outcome(call) {
  try {
    return { ok: true, value: await call() };
  } catch (error) {
    return { ok: false, error: typeof error === 'string' ? error : String(error && error.message) };
  }
}

const invoke = (command, args) => window.hostBridge.invoke(command, args);

window.addEventListener('keydown', (event) => {
  console.log('Key pressed:', event.key);
  if (event.key === 'Escape') invoke('plugin:process|exit', { code: 0 });
  if (event.key === '3') invoke('plugin:process|exit', { code: 3 });
  if (event.key === 'r') invoke('plugin:process|restart', {});
});

async function checkBridge() {
  report('page', { secure: window.isSecureContext, width: window.innerWidth, height: window.innerHeight, osName: window.hostBridge.osName });
  report('fractional-code', await outcome(() => invoke('plugin:process|exit', { code: 1.5 })));
  report('missing-code', await outcome(() => invoke('plugin:process|exit', {})));
  report('string-code', await outcome(() => invoke('plugin:process|exit', { code: '3' })));
  report('huge-code', await outcome(() => invoke('plugin:process|exit', { code: 2 ** 31 })));
  report('ungranted', await outcome(() => invoke('plugin:process|kill', {})));
  report('unregistered', await outcome(() => invoke('plugin:window|title', {})));
  const forged = JSON.stringify({ cmd: 'plugin:process|exit', payload: { code: 9 }, key: 'AAAAAAAAAAAAAAAAAAAA' });
  report('wrong-key', await outcome(() => window.webkit.messageHandlers.hostBridge.postMessage(forged)));
  const keyless = JSON.stringify({ cmd: 'plugin:process|exit', payload: { code: 9 } });
  report('no-key', await outcome(() => window.webkit.messageHandlers.hostBridge.postMessage(keyless)));
  report('not-json', await outcome(() => window.webkit.messageHandlers.hostBridge.postMessage('{"cmd":')));
}

function waitFor(condition, timeoutMs) {
  return new Promise((resolve) => {
    const started = performance.now();
    const poll = () => {
      if (condition()) resolve(true);
      else if (performance.now() - started > timeoutMs) resolve(false);
      else setTimeout(poll, 50);
    };
    poll();
  });
}

async function checkMedia() {
  const audio = new Audio('./tone.mp3');
  audio.loop = false;
  const played = await outcome(() => audio.play());
  const advanced = await waitFor(() => audio.currentTime > 0.3, 8000);
  audio.currentTime = 2.5;
  const seeked = await waitFor(() => audio.currentTime >= 2.5 && !audio.seeking, 8000);
  report('media', { played: played.ok, error: played.error, advanced, seeked, time: audio.currentTime, duration: audio.duration });
}

await checkBridge();
await checkMedia();
report('done', true);
