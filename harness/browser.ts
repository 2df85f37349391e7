// The one browser of the tests, the capture and the benchmarks: Debian's
// chromium, headless, drawing WebGL 2 with SwiftShader, in a fresh profile.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext } from 'playwright-core';

export const CHROMIUM = '/usr/bin/chromium';
/** Whether the browser lets a page start audio without a gesture. */
export type Autoplay = 'allowed' | 'refused';

/** Chromium's flags: software WebGL 2, nothing fetched, and the autoplay policy asked for. */
export const chromiumArgs = (autoplay: Autoplay = 'allowed'): string[] => [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  `--autoplay-policy=${autoplay === 'allowed' ? 'no-user-gesture-required' : 'document-user-activation-required'}`,
];

export interface TestBrowser {
  context: BrowserContext;
  close(): Promise<void>;
}

/** Launches the browser with a window (viewport) of `viewport`; `close` also removes its profile. */
export async function launchBrowser(viewport = { width: 320, height: 200 }): Promise<TestBrowser> {
  const userDataDir = await mkdtemp(join(tmpdir(), 'velvor-chromium-profile-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    viewport,
    args: chromiumArgs(),
  });
  return {
    context,
    async close() {
      await context.close();
      await rm(userDataDir, { recursive: true, force: true });
    },
  };
}
