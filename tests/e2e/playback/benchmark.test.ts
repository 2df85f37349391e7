import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { launchBrowser, type TestBrowser } from '../../../harness/browser';
import { addProbe, type ProbeWindow } from '../../../harness/pageProbe';

// Main-thread timings in the browser; printed, not asserted against a budget.
const enabled = process.env.VELVOR_PLAYBACK_BENCH === '1';
const url = inject('playbackServerUrl');
let browser: TestBrowser;

const summary = (times: number[]) => {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(4);
  return `n=${sorted.length} median=${at(0.5)} ms p95=${at(0.95)} ms max=${at(1)} ms`;
};

describe.runIf(enabled)('playback benchmarks', () => {
  beforeAll(async () => {
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
  });

  it('times renderFrame and the ticker on the built page', async () => {
    const page = await browser.context.newPage();
    await addProbe(page, { drive: 'real-time', hostBridge: true });
    await page.goto(`${url}/`);
    await page.waitForTimeout(4000);
    const probe = await page.evaluate(() => (window as unknown as ProbeWindow).__velvorProbe.record);
    // The first frame includes shader set-up; report the steady state.
    console.log(`renderFrame: ${summary(probe.frames.slice(10).map((f) => f.duration))}`);
    console.log(`ticker (World.update on the page's world): ${summary(probe.ticks.slice(100))}`);
    expect(probe.frames.length).toBeGreaterThan(10);
    await page.close();
  });

  it('times World.update with 3000 cars', async () => {
    const page = await browser.context.newPage();
    await page.goto(`${url}/bench/`);
    const times = await page.waitForFunction(() => (window as unknown as { __worldUpdateTimes?: number[] }).__worldUpdateTimes);
    const values = (await times.jsonValue()) as number[];
    console.log(`World.update, 3000 cars, per call over batches of 50: ${summary(values)}`);
    expect(values).toHaveLength(40);
    await page.close();
  });
});
