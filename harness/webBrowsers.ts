// Debian's chromium and firefox-esr, driven over WebDriver BiDi, each with a
// fresh profile, software WebGL 2 and an autoplay policy that either lets a
// page start audio on its own or waits for a gesture. Never a downloaded
// browser: both come from the system's packages.
import puppeteer, { type Browser } from 'puppeteer-core';
import { type Autoplay, CHROMIUM, chromiumArgs } from './browser';

export type BrowserName = 'chromium' | 'firefox';
export type { Autoplay };

const executables: Record<BrowserName, string> = {
  chromium: CHROMIUM,
  firefox: '/usr/bin/firefox-esr',
};

/** Written to the fresh profile's user.js. */
const firefoxPrefs = (autoplay: Autoplay) => ({
  // WebGL on the software rasterizer, which Firefox would otherwise refuse.
  'webgl.force-enabled': true,
  // 0 lets pages play audible media on their own, 1 blocks it until a gesture.
  'media.autoplay.default': autoplay === 'allowed' ? 0 : 1,
  // Web Audio falls under the same rule.
  'media.autoplay.block-webaudio': autoplay === 'refused',
  // A page's own click counts as the gesture.
  'media.autoplay.blocking_policy': 0,
});

/** Chromium runs headless; firefox-esr has WebGL only in a window, so it needs a display (xvfb-run). */
export async function launchWebBrowser(
  name: BrowserName,
  autoplay: Autoplay,
  viewport: { width: number; height: number },
  /** Added to the browser's environment (the sound server's address). */
  env: Record<string, string> = {},
): Promise<Browser> {
  if (name === 'firefox' && !process.env.DISPLAY) throw new Error('firefox-esr draws WebGL only in a window: run the tests under xvfb-run');
  return puppeteer.launch({
    browser: name === 'chromium' ? 'chrome' : 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: executables[name],
    headless: name === 'chromium',
    defaultViewport: viewport,
    env: { ...process.env, ...env },
    args: name === 'chromium' ? chromiumArgs(autoplay) : [],
    extraPrefsFirefox: name === 'firefox' ? firefoxPrefs(autoplay) : undefined,
  });
}
