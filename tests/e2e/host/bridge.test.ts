// The host with the test page (tests/e2e/hostpage), started once: the page
// attacks the bridge from every kind of frame and script hook, tries to
// navigate away, draws with WebGL 2 and plays media; the cases below read its
// findings in order and end it with an exit code. Then the show executable.

import { execFileSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { consoleText, HostProcess, screenSize, velvorWindowGeometry, xdotool } from '../../../harness/hostProcess';
import { confinement, environment, isWebProcess, processTree } from '../../../harness/processTree';

/** Where the page tries to go and to frame; nothing listens there. */
const REMOTE = 'http://127.0.0.1:47813';

// The test page reports each finding as "check <name> <json>".
async function checks(host: HostProcess, from = 0): Promise<Map<string, unknown>> {
  await host.waitForLine((line) => consoleText(line) === 'check done true', 90_000, from);
  const found = new Map<string, unknown>();
  for (const line of host.lines.slice(from)) {
    const match = consoleText(line)?.match(/^check (\S+) (.*)$/);
    if (match) found.set(match[1], JSON.parse(match[2]));
  }
  return found;
}

/** The ids and geometries of the X root's child windows. */
function rootWindows(): string[] {
  const tree = execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8' });
  return tree.split('\n').filter((line) => /^\s+0x[0-9a-f]+ /.test(line)).map((line) => line.trim());
}

describe('the host with the test page', () => {
  let host: HostProcess;
  let found: Map<string, unknown>;

  beforeAll(async () => {
    // A setting of the web process's memory that the user made before the host's own.
    host = new HostProcess('velvor-testpage', { env: { MALLOC_ARENA_MAX: '4' } });
    found = await checks(host);
  }, 120_000);
  afterAll(() => host?.kill());

  it('serves the page and refuses bad calls with their reasons', () => {
    const invalid = 'invalid args `code` for command `exit`: ';
    expect(found.get('page')).toMatchObject({ secure: true, osName: 'linux', ...screenSize() });
    expect(found.get('fractional-code')).toEqual({ ok: false, error: invalid + 'invalid type: floating point `1.5`, expected i32' });
    expect(found.get('missing-code')).toEqual({ ok: false, error: invalid + 'missing field `code`' });
    expect(found.get('string-code')).toEqual({ ok: false, error: invalid + 'invalid type: string "3", expected i32' });
    expect(found.get('huge-code')).toMatchObject({ ok: false });
    expect(found.get('ungranted')).toEqual({ ok: false, error: 'Command plugin:process|kill not allowed by ACL' });
    expect(found.get('unregistered')).toEqual({ ok: false, error: 'plugin window not found' });
    expect(found.get('screenshot-path')).toEqual({
      ok: false,
      error: 'invalid args `time` for command `save`: invalid type: string "../../.bashrc", expected seconds from 0 to 60',
    });
    // Refused calls left it running; the window covers the screen and has the focus.
    expect(velvorWindowGeometry()).toEqual({ ...screenSize(), x: 0, y: 0 });
    expect(xdotool('getwindowfocus', 'getwindowname')).toBe('velvor');
  });

  it('keeps the key and the message handlers out of reach of page script and of every sub-frame', () => {
    // The page's own world has `hostBridge` but neither a handler nor the key.
    expect(found.get('page-world')).toEqual({
      webkit: 'undefined',
      hostBridge: 'undefined',
      hostConsole: 'undefined',
      ownKeys: ['invoke', 'osName', 'fetchChannelDataCommand'],
    });
    // Hooks on JSON.stringify, Object.prototype.toJSON and a `key` accessor saw
    // the call but never a key, while the call carried a valid one (the
    // permission table, which comes after the key check, refused it).
    const hooks = found.get('hooks') as { result: unknown; sawTheCall: boolean; fieldsSeen: string[]; textsSeen: string[] };
    expect(hooks.result).toEqual({ ok: false, error: 'Command plugin:process|kill not allowed by ACL' });
    expect(hooks.sawTheCall).toBe(true);
    expect(hooks.fieldsSeen).toEqual(['args', 'command', 'id', 'options']);
    expect(hooks.textsSeen).toEqual([]);
    // No data:, srcdoc, sandboxed, blob: or remote frame ever ran (none could
    // try the handler, the parent's bridge or its document); the local
    // sub-frame and a blank one see no bridge and no handler, and their
    // consoles do not reach the host.
    expect(found.get('frames')).toEqual({
      messages: [{ frame: 'local', bridge: 'undefined', hostBridge: 'undefined', hostConsole: 'undefined' }],
      blank: { hostBridge: 'undefined', bridge: 'undefined' },
    });
    const consoleLines = host.lines.map(consoleText);
    expect(consoleLines).not.toContain('check local-frame-console forwarded');
    expect(consoleLines).not.toContain('check blank-frame-console forwarded');
  });

  it('refuses every navigation away from the local page and logs it', () => {
    expect(found.get('navigation')).toEqual({ stayed: true, opened: false });
    const refused = host.errorLines.filter((line) => line.startsWith('navigation refused: '));
    expect(refused).toContain(`navigation refused: ${REMOTE}/steal?from=top`);
    expect(refused).toContain('navigation refused: about:srcdoc');
    expect(refused.some((line) => line.startsWith('navigation refused: blob:velvor://localhost/'))).toBe(true);
    // The data: address is longer than 200 characters and is logged cut to them.
    const data = refused.find((line) => line.startsWith('navigation refused: data:text/html,'));
    expect(data?.length).toBe('navigation refused: '.length + 200);
  });

  it('runs WebGL 2 and media in a web process confined by WebKit\'s sandbox', async () => {
    expect(found.get('webgl2')).toEqual({ context: true, version: 'WebGL 2.0', floatTargets: true, complete: true, pixel: [0.25, 0.5, 2, 1] });
    expect(found.get('media')).toMatchObject({ played: true, advanced: true, seeked: true });
    const web = (await processTree(host.pid)).filter(isWebProcess);
    expect(web.length).toBeGreaterThan(0);
    const own = await confinement(host.pid);
    for (const process of web) {
      const confined = await confinement(process.pid);
      expect(confined.seccomp).toBe(2);
      expect(confined.mountNamespace).not.toBe(own.mountNamespace);
    }
  });

  it("gives the web process the host's memory and compiler settings and keeps the user's", async () => {
    const web = (await processTree(host.pid)).filter(isWebProcess);
    expect(web.length).toBeGreaterThan(0);
    for (const process of web) {
      expect(await environment(process.pid)).toMatchObject({
        MALLOC_ARENA_MAX: '4',
        MALLOC_MMAP_THRESHOLD_: '65536',
        MALLOC_TRIM_THRESHOLD_: '131072',
        JSC_smallHeapGrowthFactor: '1.25',
        JSC_thresholdForFTLOptimizeAfterWarmUp: '1000000',
      });
    }
  });

  it('shows no context menu on a right click', async () => {
    const before = rootWindows();
    xdotool('mousemove', '100', '100', 'click', '3');
    await new Promise((resolve) => setTimeout(resolve, 1500));
    expect(rootWindows()).toEqual(before);
  });

  it('ends with the code the page asks for', async () => {
    xdotool('key', '3');
    expect(await host.exitCodeWithin(10_000)).toBe(3);
  });
});

describe('the show executable', () => {
  let host: HostProcess | undefined;
  afterAll(() => host?.kill());

  it('loads the page from its store and ends with 0 on Escape', async () => {
    host = new HostProcess('velvor');
    // Keys work without a click as soon as the page script has run. While
    // the city is generated and the sky prepared, the page takes one key
    // every few seconds on a busy machine: press each key once and wait.
    await host.waitForLine((line) => consoleText(line) !== undefined, 60_000);
    xdotool('key', 'a');
    await host.waitForLine((line) => consoleText(line) === 'Key pressed: a', 90_000);
    expect(velvorWindowGeometry()).toEqual({ ...screenSize(), x: 0, y: 0 });
    xdotool('key', 'Escape');
    expect(await host.exitCodeWithin(90_000)).toBe(0);
    expect(host.lines.map(consoleText)).toContain('Exiting game...');
  }, 240_000);
});
