import { describe, expect, it } from 'vitest';
import { SeededRandom } from './seededRandom';

describe('SeededRandom', () => {
  it('yields the known opening of the show seed', () => {
    const random = new SeededRandom();
    expect([random.next(), random.next(), random.next()].map((v) => v * 2 ** 32)).toEqual([
      101691, 108670, 2007997885,
    ]);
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
});
