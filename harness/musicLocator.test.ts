import { describe, expect, it } from 'vitest';
import { MusicLocator, silentRuns } from './musicLocator';

const RATE = 11025;

/** Deterministic noise standing in for the music. */
function noise(seconds: number, seed: number): Float32Array {
  const samples = new Float32Array(Math.round(seconds * RATE));
  let state = seed;
  for (let i = 0; i < samples.length; i++) {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    samples[i] = state / 2 ** 31 - 1;
  }
  return samples;
}

describe('MusicLocator', () => {
  const music = noise(20, 7);
  const locator = new MusicLocator(music, RATE, 2 * RATE);

  it.each([
    { at: 0, gain: 1, hiss: 0 },
    { at: 7.25, gain: 0.3, hiss: 0.2 },
    { at: 18, gain: 1, hiss: 0.5 },
  ])('finds a piece from $at s played at gain $gain with hiss $hiss', ({ at, gain, hiss }) => {
    const start = Math.round(at * RATE);
    const extra = noise(2, 99);
    const piece = music.slice(start, start + 2 * RATE).map((value, i) => gain * value + hiss * extra[i]);
    const match = locator.locate(piece);
    expect(Math.abs(match.offset - at)).toBeLessThanOrEqual(1 / RATE);
    expect(match.correlation).toBeGreaterThan(hiss ? 0.7 : 0.999);
  });

  it('finds a piece played half a percent fast when asked to allow for it', () => {
    const at = 4;
    const speed = 1.005;
    const start = Math.round(at * RATE);
    // Sample i of the recording holds the music at start + i * speed.
    const piece = new Float32Array(2 * RATE).map((_, i) => {
      const position = start + i * speed;
      const whole = Math.floor(position);
      return music[whole] + (music[whole + 1] - music[whole]) * (position - whole);
    });
    expect(locator.locate(piece).correlation).toBeLessThan(0.5);
    const match = locator.locate(piece, [0.995, 1, 1.005]);
    expect(Math.abs(match.offset - at)).toBeLessThanOrEqual(1 / RATE);
    // Interpolating white noise twice costs some of its highest tones.
    expect(match.correlation).toBeGreaterThan(0.85);
  });

  it('matches nothing in silence or in other music', () => {
    expect(locator.locate(new Float32Array(RATE)).correlation).toBe(0);
    expect(locator.locate(noise(1, 12345)).correlation).toBeLessThan(0.1);
  });
});

describe('silentRuns', () => {
  it('reports silences of at least the given length, where they are', () => {
    const samples = noise(1, 3);
    samples.fill(0, RATE / 10, RATE / 10 + 0.015 * RATE); // 15 ms gap at 0.1 s
    samples.fill(0, RATE / 2, RATE / 2 + 0.005 * RATE); // 5 ms: too short
    samples.fill(0, RATE - 0.012 * RATE); // 12 ms at the very end
    const runs = silentRuns(samples, RATE, 0.01);
    expect(runs.map((run) => [run.at.toFixed(3), Math.round(run.length * 1000)])).toEqual([
      ['0.100', 15],
      ['0.988', 12],
    ]);
  });
});
