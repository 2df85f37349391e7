import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { encodePng } from './png';

/** Decodes a PNG file to RGBA bytes with ImageMagick. */
function decode(png: Buffer): Buffer {
  return execFileSync('convert', ['png:-', '-depth', '8', 'rgba:-'], { input: png });
}

// Pictures whose rows favour different filters: together they make the encoder
// use sub, up, average and Paeth rows, each of which must decode exactly.
const pictures: [string, (x: number, y: number, channel: number) => number][] = [
  ['noise', (x, y, c) => (x * 7919 + y * 104729 + c * 31) % 251],
  ['horizontal ramp', (x, _y, c) => (c === 3 ? 255 : (x * 3 + c * 40) & 0xff)],
  ['vertical ramp', (_x, y, c) => (c === 3 ? 255 : (y * 5 + c * 17) & 0xff)],
  ['translucent diagonal ramp', (x, y, c) => (c === 3 ? 128 + ((x ^ y) & 0x3f) : (x * 2 + y * 3 + c) & 0xff)],
];

describe('encodePng', () => {
  it.each(pictures)('round-trips a %s', (_name, pixel) => {
    const width = 37;
    const height = 23;
    const rgba = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) for (let c = 0; c < 4; c++) rgba[(y * width + x) * 4 + c] = pixel(x, y, c);
    }
    expect(decode(encodePng(width, height, rgba)).equals(Buffer.from(rgba))).toBe(true);
  });

  it('refuses pixel data of the wrong length', () => {
    expect(() => encodePng(2, 2, new Uint8Array(15))).toThrow('expected 16 bytes, got 15');
  });
});
