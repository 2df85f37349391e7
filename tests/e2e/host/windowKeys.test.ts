// The host's own keys, with the test page: F11 and "f" leave and re-enter
// full screen (the page never sees them), and the page's "s" has the host
// save the window's picture in the user's pictures folder.

import { execFileSync } from 'node:child_process';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { consoleText, HostProcess, screenSize, velvorWindowGeometry, xdotool } from '../../../harness/hostProcess';

const pageDone = (line: string) => consoleText(line) === 'check done true';
type Geometry = ReturnType<typeof velvorWindowGeometry>;

/** Whether the window asks for a frame and title bar: GTK sets _MOTIF_WM_HINTS decorations to 0 when it does not. */
function decorated(): boolean {
  const window = xdotool('search', '--name', '^velvor$').split('\n')[0];
  const hints = execFileSync('xprop', ['-id', window, '_MOTIF_WM_HINTS'], { encoding: 'utf8' });
  const fields = hints.split('=')[1]?.split(',').map(Number);
  if (!fields) return true; // never set
  const [flags, , decorations] = fields;
  return (flags & 2) === 0 || decorations !== 0;
}

/** The window's geometry and decoration once it has `size`, within a few seconds. */
async function windowOnceItIs(size: { width: number; height: number }): Promise<Geometry & { decorated: boolean }> {
  const deadline = Date.now() + 10_000;
  let geometry = velvorWindowGeometry();
  while ((geometry.width !== size.width || geometry.height !== size.height) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 200));
    geometry = velvorWindowGeometry();
  }
  return { ...geometry, decorated: decorated() };
}

/** Presses a key and returns the page's next "check <name>" report. */
async function pressFor<T>(host: HostProcess, key: string, name: string): Promise<T> {
  const from = host.lines.length;
  xdotool('key', key);
  const line = await host.waitForLine((l) => consoleText(l)?.startsWith(`check ${name} `) ?? false, 30_000, from);
  return JSON.parse(consoleText(line)!.slice(`check ${name} `.length)) as T;
}

/** "PNG 480x270" and the colour of one pixel, as ImageMagick reads the file. */
function pictureOf(path: string, x: number, y: number): { format: string; pixel: string } {
  const format = execFileSync('identify', ['-format', '%m %wx%h', path], { encoding: 'utf8' });
  const pixel = execFileSync('convert', [path, '-format', `%[pixel:p{${x},${y}}]`, 'info:'], { encoding: 'utf8' });
  return { format, pixel };
}

let home: string;
beforeAll(async () => {
  home = await mkdtemp(join(tmpdir(), 'velvor-keys-'));
});
afterAll(async () => {
  if (home) await rm(home, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
});

/** A private home whose XDG pictures folder is `pictures` (relative to it), not yet made. */
async function userFolders(name: string, pictures: string): Promise<Record<string, string>> {
  const folder = join(home, name);
  await mkdir(join(folder, 'config'), { recursive: true });
  await writeFile(join(folder, 'config', 'user-dirs.dirs'), `XDG_PICTURES_DIR="$HOME/${pictures}"\n`);
  return { HOME: folder, XDG_CONFIG_HOME: join(folder, 'config') };
}

describe("the host's own keys", () => {
  let host: HostProcess | undefined;
  afterEach(() => host?.kill());

  it('leaves full screen on F11 for a decorated 1280 x 720 window and comes back on "f"; "s" saves the window as it is', async () => {
    const env = await userFolders('fullscreen', 'Shots');
    host = new HostProcess('velvor-testpage', { env });
    await host.waitForLine(pageDone, 90_000);
    const screen = { ...screenSize(), x: 0, y: 0 };
    const shots: string[] = [];
    const shoot = async () => {
      const from = host!.errorLines.length;
      expect(await pressFor(host!, 's', 'screenshot')).toEqual({ ok: true, value: null });
      const line = await host!.waitForErrorLine((l) => l.startsWith('screenshot saved: '), 5_000, from);
      shots.push(line.slice('screenshot saved: '.length));
    };

    const states = [await windowOnceItIs(screen)];
    xdotool('key', 'F11');
    states.push(await windowOnceItIs({ width: 1280, height: 720 }));
    await shoot();
    xdotool('key', 'f');
    states.push(await windowOnceItIs(screen));
    await shoot();
    // The screen is smaller than the window: the window keeps to its corner.
    expect(states).toEqual([
      { ...screen, decorated: false },
      { width: 1280, height: 720, x: 0, y: 0, decorated: true },
      { ...screen, decorated: false },
    ]);

    // Named after the page's time, in the pictures folder the host made; the
    // second of the same time takes a name of its own.
    expect(shots).toEqual([join(env.HOME, 'Shots', 'velvor-12.35s.png'), join(env.HOME, 'Shots', 'velvor-12.35s-2.png')]);
    // Each at the window's size then, showing the page (its background #204080).
    expect(pictureOf(shots[0], 1000, 600)).toEqual({ format: 'PNG 1280x720', pixel: 'srgb(32,64,128)' });
    expect(pictureOf(shots[1], screen.width - 1, screen.height - 1)).toEqual({
      format: `PNG ${screen.width}x${screen.height}`,
      pixel: 'srgb(32,64,128)',
    });

    // Other keys still reach the page; the host's own never do.
    const from = host.lines.length;
    xdotool('key', 'a');
    await host.waitForLine((line) => consoleText(line) === 'Key pressed: a', 10_000, from);
    const keys = host.lines.map(consoleText).filter((text) => text?.startsWith('Key pressed: '));
    expect(keys).not.toContain('Key pressed: f');
    expect(keys).not.toContain('Key pressed: F11');
    expect(keys).toContain('Key pressed: s');
    xdotool('key', 'Escape');
    expect(await host.exitCodeWithin(10_000)).toBe(0);
  });

  it('goes full screen from --windowed on "f" and back to that size on F11; a screenshot it cannot save is one line', async () => {
    // The pictures folder lies under a file, so it cannot be made.
    const env = await userFolders('windowed', 'file/Shots');
    await writeFile(join(env.HOME, 'file'), '');
    host = new HostProcess('velvor-testpage', { args: ['--windowed=400x240'], env });
    await host.waitForLine(pageDone, 90_000);
    const screen = screenSize();
    const middle = { x: (screen.width - 400) / 2, y: (screen.height - 240) / 2 };

    const states = [await windowOnceItIs({ width: 400, height: 240 })];
    xdotool('key', 'f');
    states.push(await windowOnceItIs(screen));
    xdotool('key', 'F11');
    states.push(await windowOnceItIs({ width: 400, height: 240 }));
    expect(states).toEqual([
      { width: 400, height: 240, ...middle, decorated: true },
      { ...screen, x: 0, y: 0, decorated: false },
      { width: 400, height: 240, ...middle, decorated: true },
    ]);

    const from = host.errorLines.length;
    const refused = await pressFor<{ ok: boolean; error: string }>(host, 's', 'screenshot');
    const reason = `cannot create ${join(env.HOME, 'file', 'Shots')}: Not a directory`;
    expect(refused).toEqual({ ok: false, error: reason });
    // Standard error is a pipe of its own: its line may come after the page's report.
    await host.waitForErrorLine((line) => line.startsWith('screenshot'), 5_000, from);
    expect(host.errorLines.slice(from).filter((line) => line.startsWith('screenshot'))).toEqual([`screenshot not saved: ${reason}`]);
    xdotool('key', 'Escape');
    expect(await host.exitCodeWithin(10_000)).toBe(0);
  });
});
