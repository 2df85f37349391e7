import { beforeAll, describe, expect, it } from 'vitest';
import { pixelAt, type FloatImage } from './floatImage';
import { useGpuFixture } from './harness';
import type * as SsrFixture from './fixtures/ssrFixture';

const gpu = useGpuFixture<typeof SsrFixture>('ssrFixture');

const WIDTH = 128;
const HEIGHT = 96;
const SPECULAR = [0.05, 0.1, 0.15];
/** The wall in the saved image: its lit colour plus its own specular light. */
const SAVED_WALL = [2, 1, 0.5].map((w, i) => w + SPECULAR[i]);

/**
 * Pixels of one kind whose whole 13 × 13 neighbourhood has that kind too: the
 * two blur steps (through the half-size buffer) reach 6 pixels out.
 */
function interior(kinds: SsrFixture.PixelKind[], kind: SsrFixture.PixelKind): [number, number][] {
  const found: [number, number][] = [];
  const reach = 6;
  for (let y = reach; y < HEIGHT - reach; y++) {
    for (let x = reach; x < WIDTH - reach; x++) {
      let all = true;
      for (let j = -reach; j <= reach && all; j++) for (let i = -reach; i <= reach && all; i++) all = kinds[(y + j) * WIDTH + x + i] === kind;
      if (all) found.push([x, y]);
    }
  }
  return found;
}

const added = (after: FloatImage, before: FloatImage, x: number, y: number) => {
  const a = pixelAt(after, x, y);
  const b = pixelAt(before, x, y);
  return a.map((v, i) => v - b[i]);
};

function expectAdded(actual: number[], expected: number[], tolerance: number): void {
  expected.forEach((e, i) => expect(Math.abs(actual[i] - e), `channel ${i}: ${actual[i]} vs ${e}`).toBeLessThanOrEqual(tolerance));
}

describe('SSRPass and SavePass', () => {
  describe('mirror floor (roughness 0.1) before a lit wall', () => {
    let result: SsrFixture.ReflectionResult;
    let hits: [number, number][];
    let misses: [number, number][];
    beforeAll(async () => {
      result = await gpu.call('renderReflections', 0.1);
      hits = interior(result.kinds, 'floorHit');
      misses = interior(result.kinds, 'floorMiss');
    });

    it('has floor pixels whose rays meet the wall and floor pixels whose rays leave the screen', () => {
      expect(hits.length).toBeGreaterThan(10);
      expect(misses.length).toBeGreaterThan(10);
    });

    it('reflects black in the first frame: a hit receives no specular light at all', () => {
      for (const [x, y] of hits) expectAdded(added(result.first, result.image, x, y), [0, 0, 0, 1], 1e-3);
    });

    it("shows the previous frame's wall colour scaled by kS · A + B in the second frame", () => {
      const [albedo, normalRoughness, positionMetalness] = result.gBuffer;
      for (const [x, y] of hits) {
        const n = pixelAt(normalRoughness, x, y);
        const p = pixelAt(positionMetalness, x, y);
        const roughness = n[3];
        const metalness = p[3];
        const length = Math.hypot(n[0], n[1], n[2]);
        const distance = Math.hypot(p[0], p[1], p[2]);
        const NdotV = Math.max(-(n[0] * p[0] + n[1] * p[1] + n[2] * p[2]) / (length * distance), 0);
        const [A, B] = result.brdf[y * WIDTH + x];
        const expected = SAVED_WALL.map((w, i) => {
          const f0 = 0.04 + (pixelAt(albedo, x, y)[i] - 0.04) * metalness;
          const kS = f0 + (Math.max(1 - roughness, f0) - f0) * Math.min(Math.max(1 - NdotV, 0), 1) ** 5;
          return w * (kS * A + B);
        });
        // Neighbours reflect with slightly different weights; the blur mixes them.
        expectAdded(added(result.second, result.image, x, y), [...expected, 1], 0.03 * Math.max(...expected));
      }
    });

    it('gives pixels whose rays find nothing their specular light', () => {
      for (const frame of [result.first, result.second]) {
        for (const [x, y] of misses) expectAdded(added(frame, result.image, x, y), [...SPECULAR, 1], 1e-3);
      }
    });

    it('adds nothing to sky pixels', () => {
      for (const [x, y] of interior(result.kinds, 'sky')) expect(pixelAt(result.second, x, y)).toEqual(pixelAt(result.image, x, y));
    });
  });

  it('gives a rough floor (roughness 0.6) exactly its specular light', async () => {
    const rough = await gpu.call('renderReflections', 0.6);
    const floor = [...interior(rough.kinds, 'floorHit'), ...interior(rough.kinds, 'floorMiss')];
    expect(floor.length).toBeGreaterThan(20);
    for (const [x, y] of floor) expectAdded(added(rough.second, rough.image, x, y), [...SPECULAR, 1], 1e-4);
  });
});
