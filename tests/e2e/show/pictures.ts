// Measures on captured frames: luminance, bands of rows, the texts' screen
// rectangles and how much of a difference image falls inside them; the
// signal-to-noise ratio against a reference picture.

import { execFileSync } from 'node:child_process';
import type { CapturedFrame, TextPlacement } from '../../../harness/showCapture';

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Relative luminance (Rec. 709 weights) of each pixel of the sRGB-encoded frame, 0 to 1. */
export function luminance(frame: CapturedFrame): Float32Array {
  const values = new Float32Array(frame.width * frame.height);
  for (let i = 0; i < values.length; i++) {
    const [r, g, b] = frame.rgba.subarray(4 * i, 4 * i + 3);
    values[i] = (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
  }
  return values;
}

export function mean(values: ArrayLike<number>): number {
  let sum = 0;
  for (let i = 0; i < values.length; i++) sum += values[i];
  return values.length ? sum / values.length : 0;
}

/** The rows, in order, that hold at least one pixel of the mask. */
export function rowsOf(mask: Uint8Array, width: number): number[] {
  const rows: number[] = [];
  for (let y = 0; y * width < mask.length; y++) {
    if (mask.subarray(y * width, (y + 1) * width).includes(1)) rows.push(y);
  }
  return rows;
}

/**
 * Mean absolute difference of horizontally adjacent pixels where both carry
 * `label` in the mask: how busy that part of the picture is.
 */
export function maskedDetail(values: Float32Array, mask: Uint8Array, width: number, label: number): number {
  let sum = 0;
  let count = 0;
  for (let i = 1; i < values.length; i++) {
    if (i % width === 0 || mask[i] !== label || mask[i - 1] !== label) continue;
    sum += Math.abs(values[i] - values[i - 1]);
    count++;
  }
  return count ? sum / count : 0;
}

/** Mean over pixels of the largest channel difference between two frames of one size, 0 to 1. */
export function differenceImage(a: CapturedFrame, b: CapturedFrame): Float32Array {
  if (a.width !== b.width || a.height !== b.height) throw new Error('frames of different sizes');
  const values = new Float32Array(a.width * a.height);
  for (let i = 0; i < values.length; i++) {
    let largest = 0;
    for (let c = 0; c < 3; c++) largest = Math.max(largest, Math.abs(a.rgba[4 * i + c] - b.rgba[4 * i + c]));
    values[i] = largest / 255;
  }
  return values;
}

/**
 * A text's rectangle on a screen that sees the city from the text camera's
 * pose: the UI camera maps the UI plane's (x, y) onto the text camera's
 * normalised device coordinates (x, y), so the text block lands there.
 */
export function textScreenRect(text: TextPlacement, width: number, height: number): Rect {
  const [minX, minY, maxX, maxY] = text.blockBounds;
  const toColumn = (x: number) => ((x + 1) / 2) * width;
  const toRow = (y: number) => ((1 - y) / 2) * height;
  return {
    left: toColumn(text.x + minX),
    right: toColumn(text.x + maxX),
    top: toRow(text.y + maxY),
    bottom: toRow(text.y + minY),
  };
}

export function grow(rect: Rect, by: number): Rect {
  return { left: rect.left - by, top: rect.top - by, right: rect.right + by, bottom: rect.bottom + by };
}

/** Share of the screen covered by the rectangles (clipped to the screen; overlaps counted once). */
export function coverage(rects: readonly Rect[], width: number, height: number): number {
  let inside = 0;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) if (insideAny(rects, x + 0.5, y + 0.5)) inside++;
  }
  return inside / (width * height);
}

/** Share of the sum of `values` that lies inside the rectangles. */
export function shareInside(values: Float32Array, width: number, height: number, rects: readonly Rect[]): number {
  let inside = 0;
  let total = 0;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const value = values[y * width + x];
      total += value;
      if (insideAny(rects, x + 0.5, y + 0.5)) inside += value;
    }
  }
  return total > 0 ? inside / total : 0;
}

function insideAny(rects: readonly Rect[], x: number, y: number): boolean {
  return rects.some((r) => x >= r.left && x < r.right && y >= r.top && y < r.bottom);
}

/** RGBA bytes of a PNG file, top row first, decoded by ImageMagick. */
export function readPng(file: string, width: number, height: number): Uint8Array {
  const rgba = execFileSync('convert', [`png:${file}`, '-depth', '8', 'rgba:-'], { maxBuffer: 64 * 2 ** 20 });
  if (rgba.length !== width * height * 4) throw new Error(`${file} is not ${width} x ${height}`);
  return new Uint8Array(rgba.buffer, rgba.byteOffset, rgba.length);
}

/**
 * Peak signal-to-noise ratio in dB of two 8-bit RGBA pictures of one size, over
 * the colour channels; Infinity when they are equal.
 */
export function peakSignalToNoise(a: Uint8Array, b: Uint8Array): number {
  if (a.length !== b.length) throw new Error('pictures of different sizes');
  let sum = 0;
  for (let i = 0; i < a.length; i++) {
    if (i % 4 === 3) continue;
    sum += (a[i] - b[i]) ** 2;
  }
  const meanSquare = sum / ((a.length / 4) * 3);
  return 10 * Math.log10((255 * 255) / meanSquare);
}

/** Absolute differences of two RGBA pictures, scaled by `gain` and opaque, for looking at. */
export function differencePicture(a: Uint8Array, b: Uint8Array, gain: number): Uint8Array {
  const out = new Uint8Array(a.length);
  for (let i = 0; i < a.length; i++) out[i] = i % 4 === 3 ? 255 : Math.min(255, gain * Math.abs(a[i] - b[i]));
  return out;
}
