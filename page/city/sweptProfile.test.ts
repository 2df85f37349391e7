import { CatmullRomCurve3, ExtrudeGeometry, Shape, Vector2, Vector3, type BufferGeometry, type Curve } from 'three';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deckProfile, deckSteps, HighwayPath, walkHighway } from './highway';
import { SeededRandom } from './seededRandom';
import { sweepProfile } from './sweptProfile';

afterEach(() => {
  vi.restoreAllMocks();
});

/** Float32 bits, so that -0 and +0 differ. */
const bits = (geometry: BufferGeometry, name: string): Uint32Array =>
  new Uint32Array((geometry.getAttribute(name).array as Float32Array).slice().buffer);

/** The first value whose bits differ, with both values, or the lengths when they differ; null when equal. */
function firstDifference(name: string, made: BufferGeometry, reference: BufferGeometry): string | null {
  const [a, b] = [bits(made, name), bits(reference, name)];
  if (a.length !== b.length) return `${name}: ${a.length} values, not ${b.length}`;
  const i = a.findIndex((value, k) => value !== b[k]);
  if (i < 0) return null;
  const values = (g: BufferGeometry): number => g.getAttribute(name).array[i];
  return `${name}[${i}]: ${values(made)}, not ${values(reference)}`;
}

/** The city's highway path along this base direction, walked with the page's seeded source. */
function cityPath(base: Vector2): HighwayPath {
  const random = new SeededRandom();
  vi.spyOn(Math, 'random').mockImplementation(() => random.next());
  return new HighwayPath(walkHighway(4000, 4000, base));
}

/** A path whose frames roll: three.js's own Frenet frames of a curve through space. */
const twistedPath = (): CatmullRomCurve3 =>
  new CatmullRomCurve3([new Vector3(0, 0, 0), new Vector3(30, 10, 5), new Vector3(50, -20, 40), new Vector3(90, 0, 60)]);

// Counter-clockwise, so that three.js reverses it, and closed with a copy of
// its first point, which three.js drops.
const closedCounterClockwise = [new Vector2(0, 0), new Vector2(3, 0), new Vector2(3, 1), new Vector2(1, 2), new Vector2(0, 1), new Vector2(0, 0)];

/** How many values `make` draws from Math.random, and what it makes. */
function counted<T>(make: () => T): [T, number] {
  let draws = 0;
  const random = new SeededRandom(1, 2, 3, 4);
  vi.spyOn(Math, 'random').mockImplementation(() => (draws++, random.next()));
  const made = make();
  vi.restoreAllMocks();
  return [made, draws];
}

describe('sweepProfile', () => {
  it.each([
    ['the deck along the city’s first highway', deckProfile, () => cityPath(new Vector2(1, 0)), deckSteps],
    ['the deck along the city’s second highway', deckProfile, () => cityPath(new Vector2(0, 1)), deckSteps],
    ['a closed counter-clockwise profile along a rolling path', closedCounterClockwise, twistedPath, 7],
    ['a closed counter-clockwise profile in one step', closedCounterClockwise, twistedPath, 1],
  ])('makes of %s the very bits of three.js’s extrusion', (_, profile, makePath, steps) => {
    const path: Curve<Vector3> = makePath();
    const shape = (): Shape => new Shape(profile.map((p) => p.clone()));
    const [reference, referenceDraws] = counted(() =>
      new ExtrudeGeometry(shape(), { steps, bevelEnabled: false, extrudePath: path }),
    );
    const [swept, sweptDraws] = counted(() => sweepProfile(shape(), path, steps));
    expect(sweptDraws).toBe(referenceDraws);
    expect(Object.keys(swept.attributes)).toEqual(Object.keys(reference.attributes));
    for (const name of ['position', 'uv', 'normal']) {
      expect(swept.getAttribute(name).itemSize).toBe(reference.getAttribute(name).itemSize);
      expect(firstDifference(name, swept, reference)).toBeNull();
    }
    expect(swept.groups).toEqual(reference.groups);
    expect(swept.index).toBeNull();
  });

  it('refuses a profile with a hole, which it does not sweep', () => {
    const shape = new Shape([new Vector2(0, 0), new Vector2(4, 0), new Vector2(4, 4), new Vector2(0, 4)]);
    shape.holes.push(new Shape([new Vector2(1, 1), new Vector2(2, 1), new Vector2(2, 2)]));
    expect(() => sweepProfile(shape, twistedPath(), 2)).toThrow(/no holes/);
  });
});
