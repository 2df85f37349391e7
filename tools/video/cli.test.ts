import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { frameTimes, parseVideoArguments } from './cli';

describe('parseVideoArguments', () => {
  it('defaults to the whole show at 1280x720 and 30 fps', () => {
    expect(parseVideoArguments([])).toEqual({
      width: 1280,
      height: 720,
      fps: 30,
      from: 0,
      to: 60,
      out: resolve('build/velvor.mp4'),
      pageDir: resolve('dist'),
    });
    expect(parseVideoArguments(['--size', '64x36', '--fps', '12.5', '--from', '30', '--to', '31', '--out', 'a/b.MP4'])).toMatchObject({
      width: 64,
      height: 36,
      fps: 12.5,
      from: 30,
      to: 31,
      out: resolve('a/b.MP4'),
    });
  });

  it.each([
    [['--size', '1281x720'], 'even sizes'],
    [['--size', '0x0'], 'even sizes'],
    [['--size', '1280'], '--size needs WIDTHxHEIGHT'],
    [['--from', '-1'], '0 <= from < to <= 60'],
    [['--to', '60.5'], '0 <= from < to <= 60'],
    [['--from', '20', '--to', '20'], '0 <= from < to <= 60'],
    [['--from', ''], '--from needs a number'],
    [['--to', 'end'], '--to needs a number'],
    [['--fps', '0'], '--fps lies in'],
    [['--fps', '1000'], '--fps lies in'],
    [['--out', 'show.mkv'], '.mp4 file'],
    [['--at', '3'], 'unknown argument --at'],
    [['--out'], 'unknown argument --out'],
  ])('refuses %j', (args, message) => {
    expect(() => parseVideoArguments(args)).toThrow(message);
  });
});

describe('frameTimes', () => {
  it.each([
    [30, 0, 1, 30],
    [30, 59, 60, 30],
    [10, 30, 30.05, 1],
    [30, 0, 0.1, 3],
    // 0.3 × 10 is 3.0000000000000004 in floating point: still three frames.
    [10, 0, 0.3, 3],
  ])('at %d fps from %d to %d gives %d frames', (fps, from, to, count) => {
    const times = frameTimes(fps, from, to);
    expect(times).toHaveLength(count);
    expect(times[0]).toBe(from);
    expect(times.at(-1)!).toBeLessThan(to);
  });
});
