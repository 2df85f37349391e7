import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { ConsoleMessage, Page } from 'playwright-core';
import { launchBrowser, type TestBrowser } from '../../../harness/browser';
import { addProbe, type FrameRecord, type ProbeRecord, type ProbeWindow } from '../../../harness/pageProbe';
import ssaoDraws from './ssaoNoiseAndKernel.json';

const START_POS = [-4.2291953498318975, 15.693451467364195, 999.9921482234816];
const START_TARGET_TEXT = 'target: v3([41.59026726386266,-2.7038816825696058e-14,996.9170208916597,]) ';

interface LoadedPage {
  page: Page;
  /** Console texts in order; CustomEvent arguments appear as "CustomEvent seek <time>". */
  logs: string[];
  errors: string[];
  probe(): Promise<ProbeRecord>;
  /** How often the page asked for the music. */
  musicRequests(): number;
}

let browser: TestBrowser;
let show: LoadedPage;
const url = inject('playbackServerUrl');

// The show is loaded once (its full start-up is slow under SwiftShader); the
// cases below run in order on that one page, Escape last.
beforeAll(async () => {
  // A small window: a frame of the whole city costs seconds under SwiftShader.
  browser = await launchBrowser({ width: 160, height: 100 });
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: url });
  show = await openShow();
});

afterAll(async () => {
  await browser?.close();
});

async function openShow(): Promise<LoadedPage> {
  const page = await browser.context.newPage();
  const logs: string[] = [];
  const errors: string[] = [];
  page.on('console', (message: ConsoleMessage) => {
    const [first] = message.args();
    logs.push(message.text());
    // The seek listener logs the event object itself; read its payload.
    if (message.text() === 'CustomEvent' && first) {
      const index = logs.length - 1;
      void first
        .evaluate((event: CustomEvent<{ time: number }>) => `CustomEvent ${event.type} ${event.detail.time}`)
        .then(
          (text) => (logs[index] = text),
          // The page closed before the payload could be read: the plain text stays.
          () => undefined,
        );
    }
  });
  page.on('pageerror', (error) => errors.push(String(error)));
  await addProbe(page, { drive: 'real-time', hostBridge: true });
  // The first load of the music fails: the page must try again.
  let musicRequests = 0;
  await page.route('**/deduv.mp3', (route) => (++musicRequests === 1 ? route.abort() : route.continue()));
  await page.goto(`${url}/`);
  const probe = () => page.evaluate(() => (window as unknown as ProbeWindow).__velvorProbe.record);
  return { page, logs, errors, probe, musicRequests: () => musicRequests };
}

async function waitForFrames(predicate: (frames: FrameRecord[]) => boolean, timeout = 120_000): Promise<FrameRecord[]> {
  await expect.poll(async () => predicate((await show.probe()).frames), { timeout, interval: 50 }).toBe(true);
  return (await show.probe()).frames;
}

const atStart = (frame: FrameRecord) => frame.position.every((v, i) => Math.abs(v - START_POS[i]) < 1e-9);
/** The latest frame has left the start pose: the clock has run past 1 s. */
const moving = (frames: FrameRecord[]) => frames.length > 0 && !atStart(frames[frames.length - 1]);

describe('page start-up and frame loop', () => {
  it('starts the clock at 0 on the first frame and keeps it playing', async () => {
    // Start-up waits for the environment maps before the first frame.
    const frames = await waitForFrames(moving, 170_000);
    const probe = await show.probe();

    // The first frame finds the clock paused: one seek to 0, which moves the music to 0.
    const first = frames[0];
    expect(atStart(first)).toBe(true);
    expect(first.previousViewWasIdentity).toBe(true);
    expect(frames[1].previousViewWasIdentity).toBe(false);
    expect(show.logs.filter((text) => text.startsWith('CustomEvent'))).toEqual(['CustomEvent seek 0']);
    // A start-up this slow showed its progress, and the first frame shows none of it.
    expect(probe.loadingLines).toContain('velvor · preparing the light');
    expect(frames.some((frame) => frame.loadingLineShown)).toBe(false);
    // The music starts with that seek, although its first load failed and was tried again.
    expect(show.musicRequests()).toBe(2);
    expect(probe.musicStarts[0]).toBe(0);
    expect(show.logs.filter((text) => text.startsWith('Failed to play audio:'))).toEqual([]);
    // And it is heard where the clock is, give or take a frame.
    const last = frames[frames.length - 1];
    expect(last.musicHeard).not.toBeNull();
    expect(Math.abs(last.musicHeard! - (last.at + last.duration - first.at) / 1000)).toBeLessThan(0.3);
    // The camera holds still for the first second, then flies: the clock plays.
    const lastAtStart = frames.filter(atStart).pop()!;
    expect(frames[frames.length - 1].at - first.at).toBeGreaterThan(900);
    expect(lastAtStart.at - first.at).toBeLessThan(1100);
    // The ticker runs at least as often as the frames. (On a software rasterizer
    // a frame of the city holds the main thread for seconds, so no more can be
    // asked here.)
    expect(probe.ticks.length).toBeGreaterThanOrEqual(frames.length);

    // The text camera's matrices, one PROJECTION and WORLD pair per text-reading material.
    const matrices = show.logs.filter((text) => /^(PROJECTION|WORLD)\b/.test(text)).map((text) => text.split(' ')[0]);
    expect(matrices.length).toBeLessThanOrEqual(6);
    expect(matrices).toEqual(matrices.map((_, i) => (i % 2 === 0 ? 'PROJECTION' : 'WORLD')));
    expect(show.errors).toEqual([]);
  });

  it('draws the occlusion noise and kernel at their place in the seeded sequence', async () => {
    // Every three.js object made before the pass takes four values for its
    // identifier: a change in what start-up creates would shift them.
    // Read from the pass when the page hands over the built show.
    await expect.poll(async () => (await show.probe()).ssao !== null, { timeout: 170_000, interval: 100 }).toBe(true);
    const { ssao } = await show.probe();
    expect(ssao?.noise).toEqual(ssaoDraws.noise);
    expect(ssao?.kernel).toEqual(ssaoDraws.kernel);
  });

  it('restarts from 0 at the next frame after Space during playback', async () => {
    await waitForFrames(moving);
    const seeksBefore = show.logs.filter((text) => text.startsWith('CustomEvent')).length;
    await show.page.keyboard.press('Space');
    const pressedAt = (await show.probe()).keys.find((key) => key.key === ' ')!.at;
    const frames = await waitForFrames((f) => f.some((frame) => frame.at > pressedAt), 120_000);
    expect(atStart(frames.find((frame) => frame.at > pressedAt)!)).toBe(true);
    expect(show.logs).toContain('Key pressed:  ');
    // Every seek goes to 0 (the show may also have looped at 60 s meanwhile).
    const seeks = show.logs.filter((text) => text.startsWith('CustomEvent'));
    expect(seeks.length).toBeGreaterThan(seeksBefore);
    expect(new Set(seeks)).toEqual(new Set(['CustomEvent seek 0']));
    // Every seek started the music at 0.
    const { musicStarts } = await show.probe();
    expect(musicStarts.filter((time) => time === 0).length).toBe(seeks.length);
  });

  it('copies the camera pose on "c" and nothing on Shift+C', async () => {
    await waitForFrames(moving);
    const readClipboard = () => show.page.evaluate(() => navigator.clipboard.readText());

    await show.page.keyboard.press('c');
    // The key waits for the frame in progress, which takes seconds under SwiftShader.
    await expect
      .poll(() => show.logs.some((text) => text.startsWith('Copied to clipboard:')), { timeout: 60_000 })
      .toBe(true);
    const text = await readClipboard();
    expect(show.logs).toContain(`Copied to clipboard: ${text}`);
    const lines = text.split('\n');
    expect(lines).toHaveLength(5);
    expect(lines[0]).toBe('{');
    expect(lines[1]).toMatch(/^time: \d+(\.\d+)?,$/);
    expect(Number(lines[1].slice(6, -1))).toBeGreaterThan(1);
    expect(lines[2]).toMatch(/^position: v3\(\[(-?[\d.e+-]+,){3}\]\),$/);
    expect(lines[3]).toBe(START_TARGET_TEXT);
    expect(lines[4]).toBe('}');

    await show.page.evaluate(() => navigator.clipboard.writeText('unchanged'));
    await show.page.keyboard.press('Shift+C');
    // Two frames later the key has certainly been handled.
    const framesAfter = (await show.probe()).frames.length + 2;
    await waitForFrames((f) => f.length > framesAfter, 120_000);
    expect(await readClipboard()).toBe('unchanged');
    expect(show.logs.filter((line) => line.startsWith('Copied to clipboard:'))).toHaveLength(1);
    expect(show.logs).toContain('Key pressed: C');
  });

  it('resizes only the canvas and the main camera’s aspect', async () => {
    const frames = (await show.probe()).frames;
    const before = frames[frames.length - 1];
    expect(before.canvas).toEqual({ width: 160, height: 100, styleWidth: '160px', styleHeight: '100px' });
    expect(before.aspect).toBe(160 / 100);

    await show.page.setViewportSize({ width: 120, height: 90 });
    const resized = await waitForFrames((f) => f[f.length - 1].canvas.width === 120, 120_000);
    const after = resized[resized.length - 1];
    expect(after.canvas).toEqual({ width: 120, height: 90, styleWidth: '120px', styleHeight: '90px' });
    expect(after.aspect).toBe(120 / 90);
    expect(after.projectionScale[0]).toBeCloseTo(after.projectionScale[1] / (120 / 90), 9);
    expect([after.fov, after.near, after.far]).toEqual([60, 0.1, 10000]);
    expect(after.projectionScale[1]).toBeCloseTo(before.projectionScale[1], 12);
  });

  it('logs Escape and asks the host to exit with code 0', async () => {
    await show.page.keyboard.press('Escape');
    await expect.poll(async () => (await show.probe()).hostCalls).toEqual([
      { command: 'plugin:process|exit', args: { code: 0 } },
    ]);
    const index = show.logs.indexOf('Key pressed: Escape');
    expect(index).toBeGreaterThanOrEqual(0);
    expect(show.logs[index + 1]).toBe('Exiting game...');
  });
});
