import { createHash } from 'node:crypto';
import { afterEach, describe, expect, it } from 'vitest';
import { skipObjectIds } from '../render/core/objectIds';
import { SeededRandom } from './seededRandom';

const pageRandom = Math.random;
afterEach(() => {
  Math.random = pageRandom;
});

describe('SeededRandom', () => {
  it('yields the known opening of the show seed and counts what it yields', () => {
    const random = new SeededRandom();
    expect(random.draws).toBe(0);
    expect([random.next(), random.next(), random.next()].map((v) => v * 2 ** 32)).toEqual([
      101691, 108670, 2007997885,
    ]);
    expect(random.draws).toBe(3);
  });

  it('stays in [0, 1) with 32-bit wrap-around', () => {
    const random = new SeededRandom(0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff);
    for (let i = 0; i < 10000; i++) {
      const v = random.next();
      expect(v).toBeGreaterThanOrEqual(0);
      expect(v).toBeLessThan(1);
      expect(Number.isInteger(v * 2 ** 32)).toBe(true);
    }
  });

  // Digests of the first 200,000 values (as 32-bit words) recorded from the generator as first written.
  it.each([
    ['the show seed', [], '0c5356b48437f455d557c7714271e6bdc7b16d7d654ef1ab230c5ecd5696dbf3'],
    ['all words at 2^32 − 1', [0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff], '3220bddd3345ebefd52a9605609b5e26f6275c07f1e2650a86d715dc7d6bc9c4'],
    ['words out of range, taken modulo 2^32', [-1, 2 ** 32 + 5, 7.9, 0x80000000], '28838f3b96e5fa52e26540d4e16d97ec6b3a69e045979dfb1adee54101f60a0f'],
  ])('keeps its long sequence from %s', (_, seed, digest) => {
    const random = new SeededRandom(...seed);
    const words = new Uint32Array(200_000);
    for (let i = 0; i < words.length; i++) words[i] = random.next() * 2 ** 32;
    expect(createHash('sha256').update(words).digest('hex')).toBe(digest);
  });

  it.each([
    ['nothing', [], 0],
    ['one draw', [], 1],
    ['an object id', [], 4],
    ['many draws, all words wrapping', [0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff], 100_003],
  ])('skips %s as the same number of draws would', (_, seed, count) => {
    const [skipping, drawing] = [new SeededRandom(...seed), new SeededRandom(...seed)];
    skipping.skip(count);
    for (let i = 0; i < count; i++) drawing.next();
    expect(skipping.draws).toBe(count);
    expect([skipping.next(), skipping.next(), skipping.next()]).toEqual([drawing.next(), drawing.next(), drawing.next()]);
  });

  it('installed as Math.random, skips object ids in place of drawing them, and counts them', () => {
    const [installed, reference] = [new SeededRandom(), new SeededRandom()];
    installed.install();
    Math.random();
    skipObjectIds(3);
    const next = Math.random();
    for (let i = 0; i < 1 + 3 * 4; i++) reference.next();
    expect(next).toBe(reference.next());
    expect(installed.draws).toBe(1 + 3 * 4 + 1);
  });
});

