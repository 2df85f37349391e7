import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { UsageError } from '../common/usageError';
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
    [['--out', '.mp4'], '.mp4 file'],
    [['--at', '3'], 'unknown option --at'],
    [['-x'], 'unknown option -x'],
    [['clip.mp4'], 'unexpected argument "clip.mp4"'],
    // A missing value is named as such, also when another option follows.
    [['--fps'], '--fps needs a value'],
    [['--out'], '--out needs a value'],
    [['--fps', '--size', '64x36'], '--fps needs a value'],
    [['--size', '64x36', '--page'], '--page needs a value'],
    [['--fps', '30', '--fps', '60'], '--fps is given twice'],
    [['--fps=30', '--fps', '60'], '--fps is given twice'],
    [['--fps='], '--fps needs a number'],
    [['--page', ''], '--page needs a folder'],
  ])('refuses %j with the usage, as a misuse (status 2)', (args, message) => {
    let error: unknown;
    try {
      parseVideoArguments(args);
    } catch (caught) {
      error = caught;
    }
    expect(error).toBeInstanceOf(UsageError);
    expect((error as UsageError).exitStatus).toBe(2);
    expect((error as UsageError).message).toContain(message);
    expect((error as UsageError).message).toMatch(/\nusage: video /);
  });

  it('takes --name=value as --name value, and a negative number as a value', () => {
    expect(parseVideoArguments(['--fps=12', '--out=clip.mp4', '--from', '-0'])).toMatchObject({ fps: 12, from: -0, out: resolve('clip.mp4') });
    expect(() => parseVideoArguments(['--from', '-1'])).toThrow('0 <= from < to <= 60');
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
