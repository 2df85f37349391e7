// Picture checks on frames of the deterministic capture: the built show in
// headless chromium, loaded once, its frames taken at fixed show times.

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ShowCapture, type CapturedFrame } from '../../../tools/capture/showCapture';
import { coverage, differenceImage, grow, luminance, maskedDetail, mean, rowsOf, shareInside, textScreenRect } from './pictures';

const WIDTH = 480;
const HEIGHT = 270;

let capture: ShowCapture;
const frames: Record<'start' | 'middle' | 'end' | 'endWithoutTexts' | 'endAgain', CapturedFrame> = {} as never;

beforeAll(async () => {
  capture = await ShowCapture.open({ width: WIDTH, height: HEIGHT });
  frames.start = await capture.frame(0, { skyMask: true });
  frames.middle = await capture.frame(30);
  frames.end = await capture.frame(59.9);
  frames.endWithoutTexts = await capture.frame(59.9, { texts: false });
  frames.endAgain = await capture.frame(59.9);
});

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
