import { CatmullRomCurve3, Mesh, Vector2, Vector3, type BufferGeometry } from 'three';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildHighway, deckProfile, highwayLampStations, makePillars, sampleHighway, walkHighway } from './highway';

afterEach(() => {
  vi.restoreAllMocks();
});

/** Math.random yields these values in turn, then keeps returning the last one. */
function scriptRandom(values: number[]): void {
  let next = 0;
  vi.spyOn(Math, 'random').mockImplementation(() => values[Math.min(next++, values.length - 1)]);
}

/** The draw that turns the walk by `degrees`. */
const turn = (degrees: number): number => 0.5 + degrees / 135;

describe('walkHighway', () => {
  it.each([
    ['along x', new Vector2(1, 0), [0, 1000], (k: number) => [200 * k, 1000]],
    ['along y', new Vector2(0, 1), [1000, 0], (k: number) => [1000, 200 * k]],
  ])('%s: starts on the edge and keeps the last position inside, edges included', (_, base, start, at) => {
    scriptRandom([0.5]);
    const points = walkHighway(2000, 2000, base);
    expect([points[0].x, points[0].z]).toEqual(start);
    expect(points).toHaveLength(11);
    points.forEach((p, k) => {
      expect(p.x).toBeCloseTo(at(k)[0], 9);
      expect(p.y).toBe(0);
      expect(p.z).toBeCloseTo(at(k)[1], 9);
    });
  });

  it.each([
    ['a turn within 45° is taken', 30, 30],
    ['a turn beyond 45° is taken the other way', 60, -60],
    ['the other way is not tested again', -67, 67],
  ])('%s', (_, degrees, heading) => {
    scriptRandom([turn(degrees), 0.5]);
    const [, second, third] = walkHighway(2000, 2000, new Vector2(1, 0));
    const step = third.clone().sub(second);
    expect(step.length()).toBeCloseTo(200, 9);
    expect((Math.atan2(step.z, step.x) * 180) / Math.PI).toBeCloseTo(heading, 9);
  });
});

describe('highwayLampStations', () => {
  const straight = new CatmullRomCurve3([new Vector3(0, 0, 0), new Vector3(100, 0, 0)], false, 'centripetal');

  it.each([
    ['exactly 20 · k long carries k stations', 100, 5],
    ['20 · k + ε long carries k + 1', 100 + 1e-9, 6],
  ])('a path %s', (_, length, count) => {
    expect(highwayLampStations(straight, length)).toHaveLength(count);
  });

  it('spaces stations 20 apart from the start, with the side across the path', () => {
    const stations = highwayLampStations(straight);
    stations.forEach(({ point, side }, d) => {
      expect(point.x).toBeCloseTo(20 * d, 2);
      expect(side.x).toBeCloseTo(0, 9);
      expect(side.z).toBeCloseTo(1, 9);
    });
  });
});

describe('buildHighway', () => {
  it.each([
    ['along x', new Vector2(1, 0)],
    ['along y', new Vector2(0, 1)],
  ])('%s: lamp pairs 3.6009 either side, then a level deck facing outwards', (_, base) => {
    scriptRandom([turn(20), turn(-30), 0.5, turn(10), 0.5]);
    const { obj, path } = buildHighway(2000, 2000, base);
    const lamps = obj.proxies;
    const deck = obj.children[obj.children.length - 1] as Mesh;
    expect(lamps.length).toBe(2 * Math.ceil(path.getLength() / 20));
    // The lamps' roots stand in the group, the deck after them.
    expect(obj.children.slice(0, -1)).toEqual(lamps.map((lamp) => lamp.node));
    for (let k = 0; k < lamps.length; k += 2) {
      const [left, right] = [lamps[k].position, lamps[k + 1].position];
      expect(left.distanceTo(right)).toBeCloseTo(2 * 3.6009, 6);
      expect([left.y, right.y]).toEqual([0, 0]);
      expect(lamps[k].kind).toBeNull();
    }

    expect(deck).toBeInstanceOf(Mesh);
    const geometry = deck.geometry as BufferGeometry;
    const position = geometry.getAttribute('position');
    const normal = geometry.getAttribute('normal');
    const heights = new Set(deckProfile.map((p) => p.y.toFixed(4)));
    for (let i = 0; i < position.count; i++) expect(heights).toContain(position.getY(i).toFixed(4));
    // Faces are drawn front side only: the deck's top must face up and its underside down.
    let top = 0;
    let bottom = 0;
    for (let i = 0; i < position.count; i += 3) {
      const ys = [position.getY(i), position.getY(i + 1), position.getY(i + 2)];
      if (ys.every((y) => Math.abs(y - 1.601) < 1e-6)) {
        expect(normal.getY(i)).toBeCloseTo(1, 6);
        top++;
      }
      if (ys.every((y) => Math.abs(y + 1.201) < 1e-6)) {
        expect(normal.getY(i)).toBeCloseTo(-1, 6);
        bottom++;
      }
    }
    expect(top).toBeGreaterThan(0);
    expect(bottom).toBeGreaterThan(0);
  });

  it('samples 150 parameters of the path, leaving out its end', () => {
    scriptRandom([0.5]);
    const { path } = buildHighway(2000, 2000);
    for (const point of path.points) point.y = 8;
    const samples = sampleHighway(path);
    expect(samples).toHaveLength(150);
    samples.forEach((p, i) => {
      expect(p.x).toBeCloseTo(2000 * (i / 150), 6);
      expect(p.y).toBeCloseTo(1000, 9);
      expect(p.bridgeHeight).toBeCloseTo(8, 9);
    });
  });
});

describe('makePillars', () => {
  const topLeft = new Vector2(0, 0);
  const bottomRight = new Vector2(100, 100);

  it.each([
    ['inside the block', [{ x: 50, y: 50, bridgeHeight: 8 }], [[50, 50, 8]]],
    ['within 0.5 + margin of an edge', [{ x: 2.4, y: 50, bridgeHeight: 8 }], []],
    ['just beyond 0.5 + margin', [{ x: 2.6, y: 50, bridgeHeight: 8 }], [[2.6, 50, 8]]],
    ['over the road beside the block', [{ x: -3, y: 50, bridgeHeight: 8 }], []],
    [
      'where the upper highway crosses the lower one',
      [
        { x: 50, y: 50, bridgeHeight: 16 },
        { x: 52, y: 52, bridgeHeight: 8 },
      ],
      [[52, 52, 8]],
    ],
    [
      'beside the lower one, beyond the deck half width',
      [
        { x: 50, y: 50, bridgeHeight: 16 },
        { x: 54.25, y: 50, bridgeHeight: 8 },
      ],
      [
        [50, 50, 16],
        [54.25, 50, 8],
      ],
    ],
  ])('%s', (_, points, expected) => {
    const pillars = makePillars(points, topLeft, bottomRight, 2);
    expect(pillars.map((p) => [p.position.x, p.position.z, p.scale.y])).toEqual(expected);
    for (const pillar of pillars) {
      expect(pillar.kind).toBe('cylinder');
      expect(pillar.position.y).toBe(pillar.scale.y / 2);
      expect([pillar.scale.x, pillar.scale.z]).toEqual([1.4, 1.4]);
      expect(pillar.material.color.getHex()).toBe(0xaaaaaa);
    }
  });
});
