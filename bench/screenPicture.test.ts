import { describe, expect, it } from 'vitest';
import { showsNewPicture, showsPicture } from './screenPicture';

const PIXELS = 97 * 200;

/** A screen of one colour with the given share of its sampled pixels in a second colour. */
function screen(share: number, colour = 0x336699): Uint8Array {
  const rgb = new Uint8Array(3 * PIXELS);
  const sampled = PIXELS / 97;
  for (let s = 0; s < sampled * share; s++) {
    rgb.set([colour >> 16, (colour >> 8) & 0xff, colour & 0xff], 3 * 97 * s);
  }
  return rgb;
}

describe('showsPicture', () => {
  it.each([
    ['a plain screen', screen(0), false],
    ['a screen mostly of one colour', screen(0.15), false],
    ['a picture', screen(0.5), true],
    ['an empty grab', new Uint8Array(0), false],
  ])('%s', (_, grab, expected) => {
    expect(showsPicture(grab)).toBe(expected);
  });
});

describe('showsNewPicture', () => {
  it.each([
    ['the picture left from an earlier run', screen(0.5), screen(0.5), false],
    ['a picture over a plain screen', screen(0.5), screen(0), true],
    ['a picture over another one', screen(0.5, 0x996633), screen(0.5), true],
    ['a plain window over an earlier picture', screen(0), screen(0.5), false],
  ])('%s', (_, grab, atLaunch, expected) => {
    expect(showsNewPicture(grab, atLaunch)).toBe(expected);
  });
});
