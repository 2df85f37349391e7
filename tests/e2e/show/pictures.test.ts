// Picture checks on frames of the deterministic capture: the built show in
// headless chromium, loaded once, its frames taken at fixed show times and
// compared with reference frames of the show made before its renderer was
// made faster (reference/, with frames.json naming how they were made).

import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { CaptureManifest } from '../../../harness/captureManifest';
import { encodePng } from '../../../harness/png';
import { ShowCapture, type CapturedFrame } from '../../../harness/showCapture';
import {
  coverage,
  differenceImage,
  differencePicture,
  grow,
  luminance,
  maskedDetail,
  mean,
  peakSignalToNoise,
  readPng,
  rowsOf,
  shareInside,
  textScreenRect,
} from './pictures';

const WIDTH = 480;
const HEIGHT = 270;
const REFERENCE_DIR = resolve(import.meta.dirname, 'reference');
/** A changed renderer must keep each frame at least this close to the reference. */
const MIN_PSNR = 40;
/** Where a frame that misses the reference is written, with its difference picture. */
const DIFFERENCE_DIR = resolve(process.env.VELVOR_BUILD_DIR ?? 'build', 'picture-differences');

let capture: ShowCapture;
let reference: CaptureManifest;
const frames: Record<'start' | 'middle' | 'end' | 'endWithoutTexts' | 'endAgain', CapturedFrame> = {} as never;
/** Frames at the reference's times, with the texts. */
const compared = new Map<number, CapturedFrame>();

beforeAll(async () => {
  reference = JSON.parse(await readFile(join(REFERENCE_DIR, 'frames.json'), 'utf8')) as CaptureManifest;
  // The show as built, with the full irradiance cube: the reference frames have it.
  capture = await ShowCapture.open({ width: WIDTH, height: HEIGHT });
  // In ascending times, as the reference was taken; the extra frames come last.
  for (const { time } of reference.frames) compared.set(time, await capture.frame(time, { skyMask: time === 0 }));
  frames.start = compared.get(0)!;
  frames.middle = compared.get(30)!;
  frames.end = compared.get(59.9)!;
  frames.endWithoutTexts = await capture.frame(59.9, { texts: false });
  frames.endAgain = await capture.frame(59.9);
}, 3_600_000);

afterAll(async () => {
  await capture?.close();
});

describe('frames of the show', () => {
  it('loads without page errors', () => {
    expect(capture.errors).toEqual([]);
  });

  it('shows the sky above the city at 0 s', () => {
    const { skyMask } = frames.start;
    const values = luminance(frames.start);
    // Where the geometry buffer marks sky: a patch reaching the top edge, all of it in the upper half.
    const sky = rowsOf(skyMask!, WIDTH);
    expect(mean(skyMask!)).toBeGreaterThan(0.005);
    expect(sky[0]).toBe(0);
    expect(sky[sky.length - 1]).toBeLessThan(HEIGHT / 2);
    // There the picture shows the lit sky: bright and smooth, unlike the city's busy facades.
    const skyValues = values.filter((_, i) => skyMask![i] === 1);
    expect(mean(skyValues)).toBeGreaterThan(0.25);
    expect(maskedDetail(values, skyMask!, WIDTH, 1)).toBeLessThan(0.02);
    expect(maskedDetail(values, skyMask!, WIDTH, 0)).toBeGreaterThan(2 * maskedDetail(values, skyMask!, WIDTH, 1));
  });

  it('is lit at 30 s', () => {
    const values = luminance(frames.middle);
    expect(mean(values)).toBeGreaterThan(0.1);
    expect(values.filter((v) => v > 0.05).length / values.length).toBeGreaterThan(0.5);
  });

  it('spells the texts in lit windows and lamps at the end pose', () => {
    // Rendering the same frame again gives the same picture: what differs without the texts is their doing.
    expect(differenceImage(frames.end, frames.endAgain).every((v) => v === 0)).toBe(true);

    const difference = differenceImage(frames.end, frames.endWithoutTexts);
    expect(mean(difference)).toBeGreaterThan(0.002);
    expect(frames.end.texts.map((t) => t.text)).toEqual(['Hello', 'Rudizede!']);
    // Light spreads a little beyond the lamps that lie inside a text.
    const regions = frames.end.texts.map((text) => grow(textScreenRect(text, WIDTH, HEIGHT), WIDTH * 0.02));
    const area = coverage(regions, WIDTH, HEIGHT);
    const inside = shareInside(difference, WIDTH, HEIGHT, regions);
    expect(area).toBeLessThan(0.5);
    expect(inside).toBeGreaterThan(0.8);
    // Per pixel, the difference inside the texts is many times that outside.
    expect(inside / area).toBeGreaterThan(4 * ((1 - inside) / (1 - area)));
  });
});

describe('frames against the reference frames', () => {
  it('draws the occlusion kernel from the same place in the seeded random sequence', () => {
    // A different kernel means that some seeded draw before it moved: every
    // three.js object made during start-up draws four values for its id.
    expect(
      capture.occlusionKernel,
      `seeded draws during start-up: ${capture.startupRandomDraws}, reference ${reference.startupRandomDraws}`,
    ).toEqual(reference.occlusionKernel);
  });

  it.each([0, 15, 30, 45, 59.9])(`keeps the frame at %s s within ${MIN_PSNR} dB of the reference`, async (time) => {
    const entry = reference.frames.find((f) => f.time === time);
    expect(entry, `reference/frames.json has no frame at ${time} s`).toBeDefined();
    const expected = readPng(join(REFERENCE_DIR, entry!.file), WIDTH, HEIGHT);
    const actual = compared.get(time)!;
    const psnr = peakSignalToNoise(actual.rgba, expected);
    console.log(`frame at ${time} s: PSNR ${psnr.toFixed(2)} dB against the reference`);
    if (psnr < MIN_PSNR) {
      await mkdir(DIFFERENCE_DIR, { recursive: true });
      const stem = join(DIFFERENCE_DIR, entry!.file.replace(/\.png$/, ''));
      await writeFile(`${stem}-actual.png`, encodePng(WIDTH, HEIGHT, actual.rgba));
      await writeFile(`${stem}-difference.png`, encodePng(WIDTH, HEIGHT, differencePicture(actual.rgba, expected, 8)));
    }
    expect(
      psnr,
      `frame at ${time} s differs from the reference (${reference.browser}; now ${capture.browserVersion}); ` +
        `see ${DIFFERENCE_DIR}`,
    ).toBeGreaterThanOrEqual(MIN_PSNR);
  });
});
