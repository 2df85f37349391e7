// The static folder that make web writes, served by a plain HTTP server under
// a sub-path (so any address that is not relative misses), in Debian's
// chromium and firefox-esr: the show starts with no page error and no failed
// request and draws picture past 5 s with its music. Where the browser lets
// the page start audio, it starts at once; where it waits for a gesture, the
// page shows "click to start" on its first frame and starts picture and music
// together on the click.

import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { Browser, Page } from 'puppeteer-core';
import { afterAll, beforeAll, describe, expect, it, onTestFailed } from 'vitest';
import { SoundServer } from '../../../harness/soundServer';
import { serveFolders, type StaticServer } from '../../../harness/staticServer';
import { type Autoplay, type BrowserName, launchWebBrowser } from '../../../harness/webBrowsers';

const webDir = resolve(process.env.VELVOR_BUILD_DIR ?? 'build', 'web');
const prefix = '/a/sub/path/';
const viewport = { width: 160, height: 100 };
/** The show time of the frame that is checked for picture and music, s. */
const CHECKED_TIME = 5;

interface Heard {
  /** The clock's time right after a frame was drawn, s. */
  time: number;
  /** Seconds into the music of what was heard then; null while nothing was. */
  heard: number | null;
}

interface CheckedFrame extends Heard {
  /** RGBA of nine texels spread over the canvas. */
  texels: number[][];
}

/** What the page reports, in order, as console messages with the WATCH prefix. */
interface Watched {
  /** The show is built and handed to its driver. */
  built: boolean;
  /** The prompt's text while it is on the page. */
  prompt: string | null;
  /** Every prompt that came. */
  prompts: string[];
  frames: number;
  first: Heard | null;
  checked: CheckedFrame | null;
}

const WATCH = 'velvor-watch ';

/**
 * Runs in the page before its script: reports through the console when the
 * show is built, when the prompt comes and goes, each frame drawn, the music
 * heard at the first frame, and the first frame at CHECKED_TIME or later
 * with a sample of its picture. The test only listens: a script evaluated
 * by the driver would count as a gesture and let the page start its music.
 */
function watchShow(checkedTime: number, prefix: string): void {
  type Show = {
    renderer: { getContext(): WebGL2RenderingContext };
    renderFrame(): void;
    tick(): void;
    music: { heardPosition(): number | null };
    clock: { readonly currentTime: number };
  };
  const report = (what: string, value: unknown = null) => console.log(prefix + JSON.stringify({ what, value }));
  let prompt: string | null = null;
  new MutationObserver(() => {
    const now = document.querySelector('.click-to-start')?.textContent ?? null;
    if (now !== prompt) report('prompt', now);
    prompt = now;
  }).observe(document, { childList: true, subtree: true });
  let frames = 0;
  let checked = false;
  const page = window as unknown as Record<string, unknown>;
  page.showDriver = (show: Show, realTime: (show: Show) => void) => {
    report('built');
    realTime({
      ...show,
      renderFrame() {
        show.renderFrame();
        // Both read at one instant: reading the picture back waits for the frame to finish.
        const time = show.clock.currentTime;
        const heard = show.music.heardPosition();
        if (++frames === 1) report('first', { time, heard });
        report('frame', frames);
        if (checked || time < checkedTime) return;
        checked = true;
        const gl = show.renderer.getContext();
        const texels: number[][] = [];
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        for (const x of [0.25, 0.5, 0.75]) {
          for (const y of [0.25, 0.5, 0.75]) {
            const texel = new Uint8Array(4);
            gl.readPixels(Math.floor(gl.drawingBufferWidth * x), Math.floor(gl.drawingBufferHeight * y), 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, texel);
            texels.push([...texel]);
          }
        }
        report('checked', { time, heard, texels });
      },
    });
  };
}

/** Follows the page's reports. */
function watch(page: Page): Watched {
  const watched: Watched = { built: false, prompt: null, prompts: [], frames: 0, first: null, checked: null };
  page.on('console', (message) => {
    const text = message.text();
    if (!text.startsWith(WATCH)) return;
    const { what, value } = JSON.parse(text.slice(WATCH.length)) as { what: string; value: unknown };
    if (what === 'built') watched.built = true;
    else if (what === 'frame') watched.frames = value as number;
    else if (what === 'first') watched.first = value as Heard;
    else if (what === 'checked') watched.checked = value as CheckedFrame;
    else if (what === 'prompt') {
      watched.prompt = value as string | null;
      if (watched.prompt !== null) watched.prompts.push(watched.prompt);
    }
  });
  return watched;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

const cases: { browser: BrowserName; autoplay: Autoplay }[] = [
  { browser: 'chromium', autoplay: 'allowed' },
  { browser: 'chromium', autoplay: 'refused' },
  { browser: 'firefox', autoplay: 'allowed' },
  { browser: 'firefox', autoplay: 'refused' },
];

describe.skipIf(!existsSync(join(webDir, 'index.html')))('the web page of make web', () => {
  let server: StaticServer;
  let url: string;
  let requests: string[] = [];

  beforeAll(async () => {
    // Only the sub-path is served: an address that is not relative misses.
    server = await serveFolders({ [prefix]: webDir }, (path) => requests.push(path));
    url = `${server.origin}${prefix}`;
  });

  afterAll(async () => {
    await server?.close();
  });

  it.each(cases)('in $browser with autoplay $autoplay: starts the show and draws picture with its music past 5 s, with no page error', async ({ browser: name, autoplay }) => {
    requests = [];
    const failures: string[] = [];
    let browser: Browser | undefined;
    // A sound device of its own for each browser: firefox-esr runs no audio context without one.
    const sound = await SoundServer.start();
    const consoleLines: string[] = [];
    onTestFailed(() => console.error(`the page's last console lines:\n${consoleLines.slice(-40).join('\n')}`));
    try {
      browser = await launchWebBrowser(name, autoplay, viewport, sound.env);
      const page = await browser.newPage();
      page.on('console', (message) => consoleLines.push(message.text()));
      page.on('pageerror', (error) => failures.push(`page error: ${error}`));
      page.on('response', (response) => {
        if (response.status() >= 400) failures.push(`${response.status()} ${response.url()}`);
      });
      page.on('requestfailed', (request) => failures.push(`failed: ${request.url()}`));
      const watched = watch(page);
      await page.evaluateOnNewDocument(watchShow, CHECKED_TIME, WATCH);
      await page.goto(url);

      // Until the show is built and either draws or asks for the click, or a failure shows that it never will.
      await expect.poll(() => failures.length > 0 || watched.frames > 0 || watched.prompt !== null, { timeout: 120_000, interval: 250 }).toBe(true);
      expect(failures).toEqual([]);
      expect(watched.built).toBe(true);

      if (autoplay === 'refused') {
        // The first frame stands under the prompt; the clock has not started.
        await sleep(1000);
        expect(watched.prompt).toBe('click to start');
        expect(watched.frames).toBe(0);
        await page.mouse.click(viewport.width / 2, viewport.height / 2);
        await expect.poll(() => watched.frames, { timeout: 60_000, interval: 250 }).toBeGreaterThan(0);
        expect(watched.prompt).toBeNull();
        expect(watched.prompts).toEqual(['click to start']);
      } else {
        expect(watched.prompts).toEqual([]);
      }

      await expect.poll(() => failures.length > 0 || watched.checked !== null, { timeout: 120_000, interval: 250 }).toBe(true);
      expect(failures).toEqual([]);
      // The music started with the picture, where the clock is. (Later, with
      // frames a second apart on software GL, the sound device may stall
      // and the music is brought back to the clock: it is only heard.)
      const { first, checked } = watched;
      expect(first!.heard).not.toBeNull();
      expect(Math.abs(first!.heard! - first!.time)).toBeLessThan(0.5);
      expect(checked!.heard).not.toBeNull();
      // Picture, not a black or cleared canvas: the sunset sky has colour.
      expect(checked!.texels.some(([r, g, b]) => r + g + b > 30)).toBe(true);
      // Every request stayed under the folder's path: its addresses are relative.
      expect(requests.filter((path) => !path.startsWith(prefix))).toEqual([]);

      // Escape ends nothing in a browser, and says nothing of it.
      const frames = watched.frames;
      await page.keyboard.press('Escape');
      await expect.poll(() => watched.frames, { timeout: 60_000, interval: 250 }).toBeGreaterThan(frames);
      expect(failures).toEqual([]);
      expect(watched.prompts).toHaveLength(autoplay === 'refused' ? 1 : 0);
    } finally {
      await browser?.close();
      await sound.stop();
    }
  });
});
