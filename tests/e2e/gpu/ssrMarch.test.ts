import { describe, expect, it } from 'vitest';
import { useGpuFixture } from './harness';
import type * as SsrMarchFixture from './fixtures/ssrMarchFixture';

const gpu = useGpuFixture<typeof SsrMarchFixture>('ssrMarchFixture');

// The reflection shader passes over runs of steps by the tiles' position
// boxes; every pixel must come out exactly as from the plain one-pixel march:
// the same surface found (each texel of the reflected image has a colour of
// its own), the same weight, the same misses.
describe('reflection march over tiles', () => {
  it.each(['street', 'oblique', 'facing', 'down'] as const)('finds what the plain march finds, pose %s', async (pose) => {
    const result = await gpu.call('compareMarches', pose);
    expect(result.examples).toEqual([]);
    expect(result.differing).toBe(0);
    // Enough hits that a wrong pass-over would show.
    expect(result.hits).toBeGreaterThan(200);
    // And the boxes decide: with every box moved far off, only the few rays
    // that pass near that far point still march step by step and hit.
    expect(result.hitsWithBoxesAway).toBeLessThan(result.hits / 10);
  });
});
