import { expect, it } from 'vitest';
import { useGpuFixture } from './harness';
import type * as AcesOutputFixture from './fixtures/acesOutputFixture';

const gpu = useGpuFixture<typeof AcesOutputFixture>('acesOutputFixture');

it('maps grey composer values through the ACES curve and keeps alpha', async () => {
  const table: [number, number][] = [
    [0.1, 0.0942],
    [0.6, 0.6191],
    [1, 0.7634],
    [5, 0.9652],
    [100, 1],
    // The bloom floor of a black image: the curve dips below 0 there and is clamped.
    [0.07 * 0.0001, 0],
  ];
  const output = await gpu.call('tonemapGreys', table.map(([grey]) => grey));
  table.forEach(([grey, expected], i) => {
    const [r, g, b, a] = output[i];
    expect(r, `grey ${grey}`).toBeCloseTo(expected, 3);
    expect(g).toBeCloseTo(r, 3);
    expect(b).toBeCloseTo(r, 3);
    expect(a).toBe(1);
  });
});
