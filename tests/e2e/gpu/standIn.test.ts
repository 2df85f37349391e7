import { beforeAll, describe, expect, it } from 'vitest';
import { Euler, Matrix4, Quaternion, Vector3 } from 'three';
import { pixelAt } from './floatImage';
import { useGpuFixture } from './harness';
import type * as StandInFixture from './fixtures/standInFixture';
import { BULB, FOV, HEIGHT, POLE, WIDTH, type DrawResult } from './fixtures/standInFixture';

// A stand-in writes what its mesh writes: the same material values and
// stencil, and the exact shape's position and normal where the mesh has its
// faceted approximation of them.

const gpu = useGpuFixture<typeof StandInFixture>('standInFixture');

const COLOR = 0;
const NORMAL_ROUGHNESS = 1;
const POSITION_METALNESS = 2;
const EMISSION = 3;
const VELOCITY = 4;

type Shape = 'sphere' | 'cylinder';

/** The instance's object-to-view matrix (the camera sits at the origin looking down -z) and its radius. */
function placement(shape: Shape): { matrix: Matrix4; radius: number } {
  if (shape === 'sphere') {
    const matrix = new Matrix4().compose(new Vector3(...BULB.center), new Quaternion(), new Vector3().setScalar(BULB.radius));
    return { matrix, radius: BULB.radius };
  }
  const turn = new Quaternion().setFromEuler(new Euler(POLE.turn, 0, POLE.tilt));
  const matrix = new Matrix4().compose(new Vector3(...POLE.center), turn, new Vector3(POLE.radius, POLE.length, POLE.radius));
  return { matrix, radius: POLE.radius };
}

/** First hit of the ray o + t·d (t ≥ 0) with the unit sphere or the unit capped cylinder; its point and normal. */
function intersect(shape: Shape, o: Vector3, d: Vector3): { point: Vector3; normal: Vector3 } | null {
  if (shape === 'sphere') {
    const b = o.dot(d);
    const c = o.dot(o) - 1;
    const disc = b * b - d.dot(d) * c;
    if (disc < 0) return null;
    const t = (-b - Math.sqrt(disc)) / d.dot(d);
    const point = o.clone().addScaledVector(d, t);
    return { point, normal: point.clone() };
  }
  let best: { t: number; point: Vector3; normal: Vector3 } | null = null;
  const consider = (t: number, normal: (p: Vector3) => Vector3, inside: (p: Vector3) => boolean): void => {
    if (!(t > 0) || (best && best.t <= t)) return;
    const point = o.clone().addScaledVector(d, t);
    if (inside(point)) best = { t, point, normal: normal(point) };
  };
  const a = d.x * d.x + d.z * d.z;
  const b = o.x * d.x + o.z * d.z;
  const c = o.x * o.x + o.z * o.z - 1;
  const disc = b * b - a * c;
  if (a > 0 && disc >= 0) {
    consider((-b - Math.sqrt(disc)) / a, (p) => new Vector3(p.x, 0, p.z), (p) => Math.abs(p.y) <= 0.5);
  }
  for (const cap of [-0.5, 0.5]) {
    consider((cap - o.y) / d.y, () => new Vector3(0, Math.sign(cap), 0), (p) => p.x * p.x + p.z * p.z <= 1);
  }
  return best;
}

/** The exact shape's view-space position and (unit) normal at the centre of pixel (i, j), or null where it misses. */
function exactAt(shape: Shape, i: number, j: number): { position: Vector3; normal: Vector3 } | null {
  const { matrix } = placement(shape);
  const inverse = matrix.clone().invert();
  const tan = Math.tan((FOV * Math.PI) / 360);
  const direction = new Vector3((((i + 0.5) / WIDTH) * 2 - 1) * tan * (WIDTH / HEIGHT), (((j + 0.5) / HEIGHT) * 2 - 1) * tan, -1);
  const hit = intersect(shape, new Vector3().applyMatrix4(inverse), direction.transformDirection(inverse).multiplyScalar(1));
  if (!hit) return null;
  // Normals go through the object matrix as the meshes take them.
  return { position: hit.point.applyMatrix4(matrix), normal: hit.normal.transformDirection(matrix) };
}

const degrees = (a: Vector3, b: Vector3): number => (a.angleTo(b) * 180) / Math.PI;
const rgb = (result: DrawResult, attachment: number, i: number, j: number): Vector3 =>
  new Vector3(...pixelAt(result.gBuffer[attachment], i, j).slice(0, 3));

interface Pair {
  mesh: DrawResult;
  standIn: DrawResult;
}

const pairs = new Map<string, Pair>();
const cases: { shape: Shape; halfBeat: number }[] = [
  { shape: 'sphere', halfBeat: 0 },
  { shape: 'sphere', halfBeat: 1 },
  { shape: 'sphere', halfBeat: 2 },
  { shape: 'cylinder', halfBeat: 0 },
];

beforeAll(async () => {
  for (const { shape, halfBeat } of cases) {
    pairs.set(`${shape} ${halfBeat}`, {
      mesh: await gpu.call('draw', shape, false, halfBeat),
      standIn: await gpu.call('draw', shape, true, halfBeat),
    });
  }
}, 120_000);

describe.each(cases)('a stand-in $shape (half beat $halfBeat)', ({ shape, halfBeat }) => {
  const pair = (): Pair => pairs.get(`${shape} ${halfBeat}`)!;

  it('covers the exact shape: stencil 1 where the view ray hits it, 0 elsewhere', () => {
    const { standIn } = pair();
    for (let j = 0; j < HEIGHT; j++) {
      for (let i = 0; i < WIDTH; i++) {
        const stencil = pixelAt(standIn.stencil, i, j)[0];
        expect(stencil, `pixel ${i},${j}`).toBe(exactAt(shape, i, j) ? 1 : 0);
      }
    }
  });

  it('writes the exact position within 2 % of the radius and the exact normal within 2°', () => {
    const { standIn } = pair();
    const { radius } = placement(shape);
    let checked = 0;
    for (let j = 0; j < HEIGHT; j++) {
      for (let i = 0; i < WIDTH; i++) {
        const exact = exactAt(shape, i, j);
        if (!exact) continue;
        checked++;
        const position = rgb(standIn, POSITION_METALNESS, i, j);
        expect(position.distanceTo(exact.position) / radius, `pixel ${i},${j}`).toBeLessThan(0.02);
        expect(degrees(rgb(standIn, NORMAL_ROUGHNESS, i, j), exact.normal), `pixel ${i},${j}`).toBeLessThan(2);
      }
    }
    expect(checked).toBeGreaterThan(200);
  });

  it("writes the mesh's values at the pixels they share", () => {
    const { mesh, standIn } = pair();
    const { radius } = placement(shape);
    let shared = 0;
    let meshOnly = 0;
    let facing = 0;
    for (let j = 0; j < HEIGHT; j++) {
      for (let i = 0; i < WIDTH; i++) {
        const inMesh = pixelAt(mesh.stencil, i, j)[0] === 1;
        const inStandIn = pixelAt(standIn.stencil, i, j)[0] === 1;
        if (inMesh && !inStandIn) meshOnly++;
        if (!inMesh || !inStandIn) continue;
        shared++;
        const at = `pixel ${i},${j}`;
        // Material values: the same, flicker included.
        for (const attachment of [COLOR, EMISSION]) {
          expect(pixelAt(standIn.gBuffer[attachment], i, j), at).toEqual(pixelAt(mesh.gBuffer[attachment], i, j));
        }
        expect(pixelAt(standIn.gBuffer[NORMAL_ROUGHNESS], i, j)[3], at).toBe(pixelAt(mesh.gBuffer[NORMAL_ROUGHNESS], i, j)[3]);
        expect(pixelAt(standIn.gBuffer[POSITION_METALNESS], i, j)[3], at).toBe(pixelAt(mesh.gBuffer[POSITION_METALNESS], i, j)[3]);
        // Geometry: the mesh's facets lie within 4 % of the radius inside the
        // exact shape, which a ray at angle a to the normal crosses over
        // 4 % / cos a; rays that graze the surface are left out.
        const position = rgb(standIn, POSITION_METALNESS, i, j);
        const normal = rgb(standIn, NORMAL_ROUGHNESS, i, j);
        const cosine = normal.dot(position.clone().normalize().negate());
        if (cosine > 0.5) {
          facing++;
          expect(position.distanceTo(rgb(mesh, POSITION_METALNESS, i, j)) / radius, at).toBeLessThan(0.04 / cosine);
          expect(degrees(normal, rgb(mesh, NORMAL_ROUGHNESS, i, j)), at).toBeLessThan(6);
        }
        const velocity = (r: DrawResult) => pixelAt(r.gBuffer[VELOCITY], i, j).slice(0, 2);
        velocity(standIn).forEach((v, c) => expect(Math.abs(v - velocity(mesh)[c]), at).toBeLessThan(2e-3));
      }
    }
    expect(shared).toBeGreaterThan(200);
    expect(facing).toBeGreaterThan(100);
    // The faceted mesh lies inside the exact shape.
    expect(meshOnly).toBe(0);
  });

  if (shape === 'sphere') {
    it('flickers as the mesh does', () => {
      const emissions = cases
        .filter((c) => c.shape === 'sphere')
        .map((c) => pixelAt(pairs.get(`sphere ${c.halfBeat}`)!.standIn.gBuffer[EMISSION], WIDTH / 2, HEIGHT / 2)[0]);
      // The half beats differ, so the equal emissions above compared a flicker that moves.
      expect(new Set(emissions).size).toBeGreaterThan(1);
    });
  }
});
