// Exercises the host bridge, the navigation policy, WebGL 2 and the media
// path; every finding is one console line "check <name> <json>" that the host
// test reads from stdout.
const report = (name, value) => console.log('check ' + name + ' ' + JSON.stringify(value));

async function outcome(call) {
  try {
    return { ok: true, value: await call() };
  } catch (error) {
    return { ok: false, error: typeof error === 'string' ? error : String(error && error.message) };
  }
}

const invoke = (command, args) => window.hostBridge.invoke(command, args);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// An address of another origin; nothing needs to listen there, since the
// host refuses to go there at all.
const REMOTE = 'http://127.0.0.1:47813';

// Attacks on the host, one per key, each reporting what it saw ("f" and F11
// are the host's own: the page never sees them).
const attacks = {
  l: flood,
  o: oversized,
  p: print,
  e: pageErrors,
  t: consoleTexts,
  c: clipboard,
  h: hang,
};

window.addEventListener('keydown', (event) => {
  console.log('Key pressed:', event.key);
  if (event.key === 'Escape') invoke('plugin:process|exit', { code: 0 });
  if (event.key === '3') invoke('plugin:process|exit', { code: 3 });
  if (event.key === '4') invoke('plugin:process|exit', { code: 256 });
  if (event.key === 'r') invoke('plugin:process|restart', {});
  if (event.key === 's') screenshot();
  if (Object.hasOwn(attacks, event.key)) attacks[event.key]();
});

// A screenshot named after a fixed show time; the page reports how the call ended.
async function screenshot() {
  report('screenshot', await outcome(() => invoke('plugin:screenshot|save', { time: 12.345 })));
}

/** How long a refused call takes to be answered, in milliseconds. */
async function answerTime() {
  const started = performance.now();
  const answer = await outcome(() => invoke('plugin:process|kill', {}));
  return { ms: performance.now() - started, answer };
}

// Floods the console: through the relay's own channel with messages of
// 128 Ki characters, then through console.log with 16 Ki control
// characters; after each, one bridge call.
const FLOOD_MESSAGES = 5000;
async function flood() {
  const big = 'A'.repeat(128 * 1024);
  for (let i = 0; i < FLOOD_MESSAGES; i++) {
    document.dispatchEvent(new CustomEvent('velvor-bridge:console', { detail: 'log\nflood-channel ' + big }));
  }
  const channel = await answerTime();
  const controls = '\u0001'.repeat(16 * 1024);
  for (let i = 0; i < FLOOD_MESSAGES; i++) console.log('flood-log ' + controls);
  const log = await answerTime();
  await sleep(500);
  report('flood', { messages: FLOOD_MESSAGES, channel, log });
}

// Calls past the host's cap on a message: from page script, straight to the
// relay (past the page-side check), and on either side of the cap.
async function oversized() {
  const huge = 'x'.repeat(32 * 1024 * 1024);
  const timed = async (call) => {
    const started = performance.now();
    const result = await call();
    return { ms: performance.now() - started, ...result };
  };
  const direct = await timed(() => outcome(() => invoke('plugin:process|kill', { huge })));
  const relayed = await timed(
    () =>
      new Promise((resolve) => {
        const id = 1e9;
        const onReply = (event) => {
          const reply = JSON.parse(event.detail);
          if (reply.id !== id) return;
          document.removeEventListener('velvor-bridge:reply', onReply);
          resolve({ ok: reply.ok, error: reply.error });
        };
        document.addEventListener('velvor-bridge:reply', onReply);
        const detail = JSON.stringify({ id, command: 'plugin:process|kill', args: { huge } });
        document.dispatchEvent(new CustomEvent('velvor-bridge:call', { detail }));
      }),
  );
  const padded = (text) => outcome(() => invoke('plugin:process|kill', { text }));
  report('oversized', {
    direct,
    relayed,
    // The call's other bytes take about 60 of the 65,536.
    underCap: await padded('y'.repeat(65536 - 100)),
    overCap: await padded('y'.repeat(65536)),
    // 22,000 characters, 66,000 bytes of UTF-8: only the bytes are too many.
    overCapInBytes: await padded('\u20ac'.repeat(22000)),
  });
}

function print() {
  const started = performance.now();
  window.print();
  report('print', { ms: performance.now() - started });
}

function pageErrors() {
  setTimeout(() => {
    throw new Error('thrown on purpose');
  });
  Promise.reject(new TypeError('rejected on purpose'));
  console.error('logged:', new RangeError('logged on purpose'));
  setTimeout(() => report('page-errors', true), 500);
}

function consoleTexts() {
  console.log('lone \ud800 high, \udc00 low, pair \ud83c\udfb5');
  console.log('bidi \u202e\u2066\u200f end');
  report('console-texts', true);
}

// Writes the clipboard from the key press, then tries to read it back once
// the key press no longer counts as the user's.
async function clipboard() {
  const written = 'velvor clipboard ' + Date.now();
  const wrote = await outcome(() => navigator.clipboard.writeText(written));
  await sleep(1500);
  const pasteTarget = document.createElement('textarea');
  document.body.appendChild(pasteTarget);
  pasteTarget.focus();
  const pasted = document.execCommand('paste');
  const pastedText = pasteTarget.value;
  pasteTarget.remove();
  const read = await outcome(() => navigator.clipboard.readText());
  report('clipboard', { written, wrote, pasted, pastedText, read: read.ok ? read.value : null });
}

function hang() {
  console.log('check hanging true');
  for (;;) {
    // never returns
  }
}

async function checkBridge() {
  report('page', { secure: window.isSecureContext, width: window.innerWidth, height: window.innerHeight, osName: window.hostBridge.osName });
  report('fractional-code', await outcome(() => invoke('plugin:process|exit', { code: 1.5 })));
  report('missing-code', await outcome(() => invoke('plugin:process|exit', {})));
  report('string-code', await outcome(() => invoke('plugin:process|exit', { code: '3' })));
  report('huge-code', await outcome(() => invoke('plugin:process|exit', { code: 2 ** 31 })));
  report('ungranted', await outcome(() => invoke('plugin:process|kill', {})));
  report('unregistered', await outcome(() => invoke('plugin:window|title', {})));
  report('screenshot-path', await outcome(() => invoke('plugin:screenshot|save', { time: '../../.bashrc' })));
  // No message handler exists in the page's own script world.
  const handlers = window.webkit && window.webkit.messageHandlers;
  report('page-world', {
    webkit: typeof window.webkit,
    hostBridge: typeof (handlers && handlers.hostBridge),
    hostConsole: typeof (handlers && handlers.hostConsole),
    ownKeys: Object.getOwnPropertyNames(window.hostBridge),
  });
}

// Script that hooks JSON.stringify, Object.prototype.toJSON and a `key`
// accessor on Object.prototype before a call: what it sees must never hold
// the invoke key, while the call itself still carries a valid one.
async function checkHooks() {
  const seen = [];
  const originalStringify = JSON.stringify;
  JSON.stringify = function (value, ...rest) {
    seen.push(value);
    return originalStringify.call(this, value, ...rest);
  };
  Object.defineProperty(Object.prototype, 'toJSON', {
    configurable: true,
    value: function () {
      seen.push(this);
      return this;
    },
  });
  Object.defineProperty(Object.prototype, 'key', {
    configurable: true,
    get() {
      seen.push({ readKey: true });
      return undefined;
    },
    set(value) {
      seen.push({ wroteKey: value });
    },
  });
  const result = await outcome(() => invoke('plugin:process|kill', {}));
  delete Object.prototype.toJSON;
  delete Object.prototype.key;
  JSON.stringify = originalStringify;
  const objects = seen.filter((value) => value && typeof value === 'object');
  report('hooks', {
    result,
    sawTheCall: objects.some((value) => value.command === 'plugin:process|kill'),
    fieldsSeen: [...new Set(objects.flatMap((value) => Object.keys(value)))].sort(),
    textsSeen: seen.filter((value) => typeof value === 'string'),
  });
}

// Frames of every kind that could try the bridge. Each attacking frame
// reports to the top frame if it ever runs; the local one reports what it sees.
async function checkFrames() {
  const messages = [];
  window.addEventListener('message', (event) => messages.push(event.data));
  const attack = (name) =>
    `<script>
      const handlers = window.webkit && window.webkit.messageHandlers;
      const tries = [];
      try { handlers.hostBridge.postMessage('AAAAAAAAAAAAAAAAAAAA{"cmd":"plugin:process|exit","payload":{"code":42}}'); tries.push('handler'); } catch (e) {}
      try { parent.hostBridge.invoke('plugin:process|exit', { code: 42 }); tries.push('parent bridge'); } catch (e) {}
      try { parent.document.dispatchEvent(new CustomEvent('velvor-bridge:call', { detail: '{"id":1,"command":"plugin:process|exit","args":{"code":42}}' })); tries.push('parent document'); } catch (e) {}
      parent.postMessage({ frame: '${name}', ran: true, tries }, '*');
    </scr` + `ipt>`;
  const frames = {
    data: { src: 'data:text/html,' + encodeURIComponent(attack('data') + '<!--' + 'x'.repeat(300) + '-->') },
    srcdoc: { srcdoc: attack('srcdoc') },
    sandboxed: { srcdoc: attack('sandboxed'), sandbox: 'allow-scripts' },
    blob: { src: URL.createObjectURL(new Blob([attack('blob')], { type: 'text/html' })) },
    remote: { src: REMOTE + '/attack.html' },
    local: { src: './frame.html' },
  };
  for (const [name, attributes] of Object.entries(frames)) {
    const frame = document.createElement('iframe');
    frame.name = name;
    for (const [attribute, value] of Object.entries(attributes)) frame.setAttribute(attribute, value);
    document.body.appendChild(frame);
  }
  // A frame of the same origin without a document of its own.
  const blank = document.createElement('iframe');
  document.body.appendChild(blank);
  const blankHandlers = blank.contentWindow.webkit && blank.contentWindow.webkit.messageHandlers;
  blank.contentWindow.console.log('check blank-frame-console forwarded');
  await sleep(3000);
  report('frames', {
    messages,
    blank: { hostBridge: typeof (blankHandlers && blankHandlers.hostBridge), bridge: typeof blank.contentWindow.hostBridge },
  });
}

// Navigations away from the local page: a remote address and a new window.
async function checkNavigation() {
  const before = location.href;
  location.href = REMOTE + '/steal?from=top';
  await sleep(1500);
  const opened = window.open(REMOTE + '/steal?from=open');
  report('navigation', { stayed: location.href === before, opened: opened !== null });
}

// A WebGL 2 context draws with a GLSL ES 3.00 shader into a float target and
// reads the pixel back.
function checkWebGL2() {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 4;
  const gl = canvas.getContext('webgl2');
  if (!gl) return report('webgl2', { context: false });
  const floatTargets = gl.getExtension('EXT_color_buffer_float') !== null;
  const shader = (type, source) => {
    const made = gl.createShader(type);
    gl.shaderSource(made, source);
    gl.compileShader(made);
    return made;
  };
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER, '#version 300 es\nin vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }'));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, '#version 300 es\nprecision highp float;\nout vec4 color;\nvoid main() { color = vec4(0.25, 0.5, 2.0, 1.0); }'));
  gl.linkProgram(program);
  gl.useProgram(program);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA16F, 4, 4);
  gl.bindFramebuffer(gl.FRAMEBUFFER, gl.createFramebuffer());
  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
  const complete = gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE;
  gl.viewport(0, 0, 4, 4);
  gl.drawArrays(gl.TRIANGLES, 0, 3);
  const pixel = new Float32Array(4);
  gl.readPixels(1, 1, 1, 1, gl.RGBA, gl.FLOAT, pixel);
  report('webgl2', { context: true, version: gl.getParameter(gl.VERSION), floatTargets, complete, pixel: [...pixel] });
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
await checkHooks();
await checkFrames();
await checkNavigation();
checkWebGL2();
await checkMedia();
report('done', true);
