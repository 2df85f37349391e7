// The static folder that make web writes, served by a plain HTTP server under
// a sub-path (so any address that is not relative misses): chromium starts
// the show from it and draws frames with picture in them, with no page
// error and no failed request.

import { existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, type TestBrowser } from '../../../harness/browser';
import { serveFolders, type StaticServer } from '../../../harness/staticServer';
import type { DrivenShow, ShowMoves } from '../../../page/show/showDriver';

const webDir = resolve(process.env.VELVOR_BUILD_DIR ?? 'build', 'web');
const prefix = '/a/sub/path/';

interface Drawn {
  frames: number;
  /** RGBA of the canvas's middle texel right after the first frames. */
  middle: number[][];
}

/** Runs in the page before its script: counts the frames the page draws and samples the canvas. */
function watchFrames(): void {
  const drawn: Drawn = { frames: 0, middle: [] };
  const page = window as unknown as Record<string, unknown>;
  page.__drawn = drawn;
  page.showDriver = (show: DrivenShow, realTime: (moves: ShowMoves) => void) =>
    realTime({
      renderer: show.renderer,
      tick: () => show.tick(),
      renderFrame() {
        show.renderFrame();
        drawn.frames++;
        if (drawn.middle.length < 8) {
          const gl = show.renderer.getContext();
          const texel = new Uint8Array(4);
          gl.bindFramebuffer(gl.FRAMEBUFFER, null);
          gl.readPixels(gl.drawingBufferWidth >> 1, gl.drawingBufferHeight >> 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, texel);
          drawn.middle.push([...texel]);
        }
      },
    });
}

describe.skipIf(!existsSync(join(webDir, 'index.html')))('the web page of make web', () => {
  let server: StaticServer;
  let url: string;
  let browser: TestBrowser;
  const requests: string[] = [];
  const failures: string[] = [];

  beforeAll(async () => {
    server = await serveFolders({ [prefix]: webDir }, (path) => requests.push(path));
    url = `${server.origin}${prefix}`;
    browser = await launchBrowser({ width: 160, height: 100 });
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  it('starts the show and draws frames with picture, with no page error and no failed request', async () => {
    const page = await browser.context.newPage();
    page.on('pageerror', (error) => failures.push(`page error: ${error}`));
    page.on('response', (response) => {
      if (response.status() >= 400) failures.push(`${response.status()} ${response.url()}`);
    });
    page.on('requestfailed', (request) => failures.push(`failed: ${request.url()}`));
    await page.addInitScript(watchFrames);
    await page.goto(url);

    // Until three frames are drawn, or a failure shows that they never will be.
    const drawnFrames = () => page.evaluate(() => (window as unknown as { __drawn: Drawn }).__drawn.frames);
    await expect
      .poll(async () => failures.length > 0 || (await drawnFrames()) >= 3, { timeout: 840_000, interval: 500 })
      .toBe(true);
    expect(failures).toEqual([]);
    const drawn = await page.evaluate(() => (window as unknown as { __drawn: Drawn }).__drawn);
    // Every request stayed under the folder's path: its addresses are relative.
    expect(requests.filter((path) => !path.startsWith(prefix))).toEqual([]);
    // Picture, not a black or cleared canvas: the sunset sky has colour.
    expect(drawn.middle.some(([r, g, b]) => r + g + b > 30)).toBe(true);

    // Escape ends nothing in a browser, and says nothing of it.
    await page.keyboard.press('Escape');
    await expect.poll(drawnFrames, { timeout: 120_000, interval: 500 }).toBeGreaterThan(drawn.frames);
    expect(failures).toEqual([]);
  });
});
