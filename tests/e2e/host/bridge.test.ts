import { afterEach, describe, expect, it } from 'vitest';
import { consoleText, HostProcess, screenSize, velvorWindowGeometry, xdotool } from './hostProcess';

// The test page reports each finding as "check <name> <json>".
async function checks(host: HostProcess): Promise<Map<string, unknown>> {
  await host.waitForLine((line) => consoleText(line) === 'check done true', 60_000);
  const found = new Map<string, unknown>();
  for (const line of host.lines) {
    const match = consoleText(line)?.match(/^check (\S+) (.*)$/);
    if (match) found.set(match[1], JSON.parse(match[2]));
  }
  return found;
}

describe('host with the test page', () => {
  let host: HostProcess | undefined;
  afterEach(() => host?.kill());

  it('serves the page, refuses bad calls, plays local media and exits with the page code', async () => {
    host = new HostProcess('velvor-testpage');
    const found = await checks(host);
    const invalid = 'invalid args `code` for command `exit`: ';
    expect(found.get('page')).toMatchObject({ secure: true, osName: 'linux', ...screenSize() });
    expect(found.get('fractional-code')).toEqual({ ok: false, error: invalid + 'invalid type: floating point `1.5`, expected i32' });
    expect(found.get('missing-code')).toEqual({ ok: false, error: invalid + 'missing field `code`' });
    expect(found.get('string-code')).toMatchObject({ ok: false });
    expect(found.get('huge-code')).toMatchObject({ ok: false });
    expect(found.get('ungranted')).toEqual({ ok: false, error: 'Command plugin:process|kill not allowed by ACL' });
    expect(found.get('unregistered')).toEqual({ ok: false, error: 'plugin window not found' });
    expect(found.get('wrong-key')).toMatchObject({ ok: false });
    expect(found.get('no-key')).toMatchObject({ ok: false });
    expect(found.get('not-json')).toMatchObject({ ok: false });
    expect(found.get('media')).toMatchObject({ played: true, advanced: true, seeked: true });

    // Refused calls left it running; the window covers the screen and has the focus.
    expect(velvorWindowGeometry()).toEqual({ ...screenSize(), x: 0, y: 0 });
    expect(xdotool('getwindowfocus', 'getwindowname')).toBe('velvor');
    xdotool('key', '3');
    expect(await host.exitCodeWithin(10_000)).toBe(3);
  });

  it('restarts its own executable on the restart command', async () => {
    host = new HostProcess('velvor-testpage');
    await checks(host);
    const before = host.lines.length;
    xdotool('key', 'r');
    // The same process image starts again and reports anew.
    await host.waitForLine((line) => consoleText(line)?.startsWith('check page') === true, 60_000, before);
    await host.waitForLine((line) => consoleText(line) === 'check done true', 60_000, before);
    xdotool('key', 'Escape');
    expect(await host.exitCodeWithin(10_000)).toBe(0);
  });
});

describe('the show executable', () => {
  let host: HostProcess | undefined;
  afterEach(() => host?.kill());

  it('loads the page from its store and ends with 0 on Escape', async () => {
    host = new HostProcess('velvor');
    // Keys work without a click as soon as the page script has run.
    const deadline = Date.now() + 60_000;
    while (!host.lines.some((line) => consoleText(line) === 'Key pressed: a')) {
      if (Date.now() > deadline) throw new Error('the page never answered a key:\n' + host.lines.join('\n'));
      xdotool('key', 'a');
      await new Promise((resolve) => setTimeout(resolve, 500));
    }
    expect(velvorWindowGeometry()).toEqual({ ...screenSize(), x: 0, y: 0 });
    xdotool('key', 'Escape');
    expect(await host.exitCodeWithin(10_000)).toBe(0);
    expect(host.lines.map(consoleText)).toContain('Exiting game...');
  });
});
