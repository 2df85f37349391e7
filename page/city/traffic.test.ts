import { Color, Matrix4, Quaternion, Vector2, Vector3, type InstancedMesh, type MeshPhysicalMaterial } from 'three';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CityGenerator } from './cityGenerator';
import { Road } from './layout';
import { PlacedLights } from './proxyPlacement';
import { carColors, Traffic, TrafficBuilder } from './traffic';

afterEach(() => {
  vi.restoreAllMocks();
});

/** Cars [road, s, k] whose speed draws are `r`: speed = 1 + lanes / 4 + r. */
function trafficOf(cars: [Road, number, number][], r = 0.5): Traffic {
  vi.spyOn(Math, 'random').mockReturnValue(r);
  const builder = new TrafficBuilder();
  for (const [road, s, k] of cars) builder.add(road, s, k);
  vi.restoreAllMocks();
  const lights = new PlacedLights();
  builder.placeLights(lights);
  return builder.build(new CityGenerator().buildInstancedLights(lights));
}

const alongX = new Road(new Vector2(0, 10), new Vector2(100, 10), 2);
const alongY = new Road(new Vector2(10, 0), new Vector2(10, 100), 2);
const wide = new Road(new Vector2(0, 0), new Vector2(100, 0), 6);

const matrixAt = (mesh: InstancedMesh, i: number): Matrix4 => {
  const matrix = new Matrix4();
  mesh.getMatrixAt(i, matrix);
  return matrix;
};
/** An instance's position in the plan (world x, z), and its height. */
const planAt = (mesh: InstancedMesh, i: number): [number, number, number] => {
  const p = new Vector3().setFromMatrixPosition(matrixAt(mesh, i));
  return [p.x, p.z, p.y];
};

describe('Traffic', () => {
  it('waits at the road start until its first update, turned along the road, lights scaled to their reach', () => {
    const traffic = trafficOf([
      [alongX, 50, 1],
      [alongY, 30, 1],
    ]);
    const bodies = traffic.bodies!;
    expect(traffic.speed[0]).toBe(2);
    expect(planAt(bodies, 0)).toEqual([0, 10, expect.closeTo(0.8, 6)]);
    // The body's long side (its own z) runs along the road.
    const along = (i: number) => new Vector3(0, 0, 1).applyQuaternion(new Quaternion().setFromRotationMatrix(matrixAt(bodies, i)));
    expect(along(0).toArray().map((v) => Math.round(v * 1e6) / 1e6)).toEqual([1, 0, 0]);
    expect(along(1).toArray().map((v) => Math.round(v * 1e6) / 1e6)).toEqual([0, 0, 1]);
    // Front then rear light per car, at the road start until the first update.
    const scales = [0, 1, 2, 3].map((i) => new Vector3().setFromMatrixScale(matrixAt(traffic.lights, i)).x);
    expect(scales.map((s) => Math.round(s * 1e4) / 1e4)).toEqual([45, 39, 45, 39]);
    expect(planAt(traffic.lights, 3)).toEqual([10, 0, expect.closeTo(0.8, 6)]);
  });

  it.each([
    // road, s, lane pair, steps, expected distance, lane, direction, body (x, z), front light (x, z)
    ['drives towards +x to the right of the centre line', alongX, 50, 1, 1, 50.1, 0.5, 1, [50.1, 11.5], [52.6, 11.5]],
    ['drives towards +y (world +z) offset to -x', alongY, 50, 1, 1, 50.1, 0.5, 1, [8.5, 50.1], [8.5, 52.6]],
    ['stops at the end, turns and mirrors its lane', alongX, 99.95, 1, 1, 100, -0.5, -1, [100, 8.5], [97.5, 8.5]],
    ['goes on from the end in the mirrored lane', alongX, 99.95, 1, 2, 99.9, -0.5, -1, [99.9, 8.5], [97.4, 8.5]],
    ['uses lane pair 1 of a 6-lane road at 1.5', wide, 10, 1, 1, 10.15, 0.5, 1, [10.15, 1.5], [12.65, 1.5]],
    ['uses lane pair 2 of a 6-lane road at 4.5', wide, 10, 2, 1, 10.15, 1.5, 1, [10.15, 4.5], [12.65, 4.5]],
    ['uses lane pair 3 of a 6-lane road at 7.5', wide, 10, 3, 1, 10.15, 2.5, 1, [10.15, 7.5], [12.65, 7.5]],
  ])('%s', (_, road, s, k, steps, distance, lane, direction, body, front) => {
    // A second car on another road, to show that each car keeps its own instances.
    const traffic = trafficOf([
      [alongY, 20, 1],
      [road, s, k],
    ]);
    const scales = () => [2, 3].map((i) => new Vector3().setFromMatrixScale(matrixAt(traffic.lights, i)).x);
    const scalesBefore = scales();
    for (let i = 0; i < steps; i++) traffic.update(1 / 20);
    const car = traffic.car(1);
    expect(car.position).toBeCloseTo(distance, 9);
    expect(car.lane).toBe(lane);
    expect(car.direction).toBe(direction);
    const [x, z, y] = planAt(traffic.bodies!, 1);
    expect([x, z, y]).toEqual([expect.closeTo(body[0], 4), expect.closeTo(body[1], 4), expect.closeTo(0.8, 6)]);
    expect(planAt(traffic.lights, 2)).toEqual([expect.closeTo(front[0], 4), expect.closeTo(front[1], 4), expect.closeTo(0.8, 6)]);
    // The rear light trails by the same amount, and both keep the scale given at generation.
    const rear = planAt(traffic.lights, 3);
    expect(rear[0] + planAt(traffic.lights, 2)[0]).toBeCloseTo(2 * x, 4);
    expect(rear[1] + planAt(traffic.lights, 2)[1]).toBeCloseTo(2 * z, 4);
    expect(scales()).toEqual(scalesBefore);
    // The other car went its own way.
    expect(planAt(traffic.bodies!, 0)[1]).toBeCloseTo(20 + 0.1 * steps, 4);
  });

  it('turns at the start as well, back to the original lane', () => {
    const traffic = trafficOf([[alongX, 0.05, 1]]);
    traffic.direction[0] = -1;
    traffic.lane[0] = -0.5;
    traffic.update(1 / 20);
    const car = traffic.car(0);
    expect([car.position, car.direction, car.lane]).toEqual([0, 1, 0.5]);
  });

  it.each([0, 0.999999])('moves between 0.075 and 0.125 per step on a 2-lane road (draw %s)', (r) => {
    const traffic = trafficOf([[alongX, 10, 1]], r);
    traffic.update(1 / 20);
    const step = traffic.position[0] - 10;
    expect(step).toBeGreaterThan(0.075 - 1e-12);
    expect(step).toBeLessThan(0.125);
  });

  it('marks the body and light instances for upload after each update', () => {
    const traffic = trafficOf([[alongX, 10, 1]]);
    const versions = () => [traffic.bodies!.instanceMatrix.version, traffic.lights.instanceMatrix.version];
    const [bodies, lights] = versions();
    traffic.update(1 / 20);
    traffic.update(1 / 20);
    expect(versions()).toEqual([bodies + 2, lights + 2]);
  });

  it('without cars has no bodies and an empty light set, and updates nothing', () => {
    const traffic = trafficOf([]);
    expect(traffic.bodies).toBeNull();
    expect(traffic.lights.count).toBe(0);
    expect(() => traffic.update(1 / 20)).not.toThrow();
  });

  it('refuses a light set that is not two lights per car', () => {
    const builder = new TrafficBuilder();
    vi.spyOn(Math, 'random').mockReturnValue(0.5);
    builder.add(alongX, 0, 1);
    expect(() => builder.build(new CityGenerator().buildInstancedLights(new PlacedLights()))).toThrow(
      'car-light set has 0 instances for 1 cars',
    );
  });
});

describe('TrafficBuilder', () => {
  it('paints each body in its drawn colour, the lights white at the front and red at the rear', () => {
    // Per car of 34 draws: speed, the car node's id (four draws), then the colour.
    const colorDraws = new Map([
      [5, 0.2],
      [34 + 5, 0.99],
    ]);
    let next = 0;
    vi.spyOn(Math, 'random').mockImplementation(() => colorDraws.get(next++) ?? 0);
    const builder = new TrafficBuilder();
    builder.add(alongX, 0, 1);
    builder.add(alongX, 10, 1);
    vi.restoreAllMocks();
    expect(builder.cars.map((car) => car.color)).toEqual([carColors[Math.floor(6 * 0.2)], carColors[5]]);
    const lights = new PlacedLights();
    builder.placeLights(lights);
    const traffic = builder.build(new CityGenerator().buildInstancedLights(lights));
    const bodies = traffic.bodies!;
    expect((bodies.material as MeshPhysicalMaterial).roughness).toBe(0.1);
    expect((bodies.material as MeshPhysicalMaterial).metalness).toBe(0);
    // Colours are linear once set.
    const colors = Array.from(bodies.geometry.getAttribute('color').array);
    expect(colors).toEqual(Array.from(new Float32Array([...new Color(carColors[1]).toArray(), ...new Color(carColors[5]).toArray()])));
    expect(Array.from(bodies.geometry.getAttribute('emissive').array)).toEqual([0, 0, 0, 0, 0, 0]);
    const lightColors = traffic.lights.geometry.getAttribute('color').array;
    expect(new Color().fromArray(lightColors, 0).getHex()).toBe(0xffffff);
    expect(new Color().fromArray(lightColors, 3).getHex()).toBe(0xff1111);
    expect(Array.from(traffic.lights.geometry.getAttribute('intensity').array)).toEqual([15, 13, 15, 13]);
    expect(Array.from(traffic.lights.geometry.getAttribute('flickerIntensity').array)).toEqual([0, 0, 0, 0]);
  });

  it('draws 34 values per car, the first car as many as the others, its body objects being the shared mesh', () => {
    // Speed, the node's id, colour, the body's geometry, material and mesh ids, two point lights with shadow cameras.
    let draws = 0;
    vi.spyOn(Math, 'random').mockImplementation(() => (draws++ % 7) / 7);
    const builder = new TrafficBuilder();
    const counts: number[] = [];
    for (let i = 0; i < 3; i++) {
      const before = draws;
      builder.add(alongX, 10 * i, 1);
      counts.push(draws - before);
    }
    expect(counts).toEqual([34, 34, 34]);
    expect(builder.bodies?.isInstancedMesh).toBe(true);
  });
});
