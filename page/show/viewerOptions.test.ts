import { describe, expect, it } from 'vitest';
import { drawingSize, viewerOptions } from './viewerOptions';

describe('viewerOptions', () => {
  it.each([
    { query: '', scale: 1, muted: false },
    { query: '?scale=0.5', scale: 0.5, muted: false },
    { query: '?scale=0.25&mute', scale: 0.25, muted: true },
    { query: '?mute=1&scale=1', scale: 1, muted: true },
    { query: '?mute=0', scale: 1, muted: false },
    // Out of range or not a number: the full size.
    { query: '?scale=0.2', scale: 1, muted: false },
    { query: '?scale=1.5', scale: 1, muted: false },
    { query: '?scale=', scale: 1, muted: false },
    { query: '?scale=abc', scale: 1, muted: false },
    { query: '?scale=NaN', scale: 1, muted: false },
    { query: '?scale=-0.5', scale: 1, muted: false },
  ])('$query', ({ query, scale, muted }) => {
    expect(viewerOptions(query)).toEqual({ scale, muted });
  });
});

describe('drawingSize', () => {
  it.each([
    { size: [1280, 720], scale: 1, drawn: { width: 1280, height: 720 } },
    { size: [1280, 720], scale: 0.5, drawn: { width: 640, height: 360 } },
    { size: [1366, 768], scale: 0.25, drawn: { width: 342, height: 192 } },
    { size: [2, 1], scale: 0.25, drawn: { width: 1, height: 1 } },
  ])('$size.0 × $size.1 at $scale', ({ size, scale, drawn }) => {
    expect(drawingSize(size[0], size[1], scale)).toEqual(drawn);
  });
});
