import { describe, expect, it } from 'vitest';
import { cutPcm, SAMPLE_RATE } from './music';

/** Stereo PCM whose left sample at frame i is i (mod 32768) and right sample -i. */
function ramp(frames: number): Buffer {
  const pcm = Buffer.alloc(frames * 4);
  for (let i = 0; i < frames; i++) {
    pcm.writeInt16LE(i % 32768, i * 4);
    pcm.writeInt16LE(-(i % 32768), i * 4 + 2);
  }
  return pcm;
}

describe('cutPcm', () => {
  const music = ramp(SAMPLE_RATE / 2); // half a second

  it.each([
    // from, to (s), first sample frame, frame count
    [0, 0.25, 0, 11025],
    [0.1, 0.2, 4410, 4410],
    // 1/3 s lies between frames: rounding, not cutting short
    [1 / 3, 0.5, 14700, 7350],
    [0.00001, 0.1, 0, 4410],
  ])('cuts %f s to %f s at whole sample frames', (from, to, first, count) => {
    const cut = cutPcm(music, from, to);
    expect(cut.length).toBe(count * 4);
    expect(cut.readInt16LE(0)).toBe(first);
    expect(cut.readInt16LE(2)).toBe(first === 0 ? 0 : -first);
    expect(cut.readInt16LE(cut.length - 4)).toBe(first + count - 1);
  });

  it('fills with silence where the music ends before the range', () => {
    const cut = cutPcm(music, 0.4, 0.6);
    expect(cut.length).toBe(8820 * 4);
    expect(cut.readInt16LE(0)).toBe(17640);
    expect(cut.readInt16LE(4409 * 4)).toBe(22049);
    expect(cut.subarray(4410 * 4).every((byte) => byte === 0)).toBe(true);
    expect(cutPcm(music, 1, 1.5).every((byte) => byte === 0)).toBe(true);
  });
});
