import { describe, expect, it } from 'vitest';
import { formatDuration, progressLine } from './progress';

describe('progressLine', () => {
  it.each([
    [0, 1800, 0, 'frame 0/1800, 0.00 fps, --:-- left'],
    [12, 1800, 30_000, 'frame 12/1800, 0.40 fps, 1:14:30 left'],
    [1790, 1800, 60_000, 'frame 1790/1800, 29.8 fps, 0:01 left'],
    [30, 30, 10_000, 'frame 30/30, 3.00 fps, 0:00 left'],
  ])('after %d of %d frames in %d ms: %s', (done, total, elapsed, line) => {
    expect(progressLine(done, total, elapsed)).toBe(line);
  });

  it.each([
    [0, '0:00'],
    [0.2, '0:01'],
    [59.5, '1:00'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [36_061, '10:01:01'],
  ])('writes %f s as %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});
