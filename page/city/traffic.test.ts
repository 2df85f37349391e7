import { Color, Mesh, Vector2, type MeshPhysicalMaterial } from 'three';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Road } from './layout';
import { carColors, TrafficCar } from './traffic';

afterEach(() => {
  vi.restoreAllMocks();
});

/** A car whose speed draw is `r`: speed = 1 + lanes / 4 + r. */
function carOn(road: Road, s: number, k: number, r = 0.5): TrafficCar {
  vi.spyOn(Math, 'random').mockReturnValue(r);
  const car = new TrafficCar(road, s, k);
  vi.restoreAllMocks();
  return car;
}

const alongX = new Road(new Vector2(0, 10), new Vector2(100, 10), 2);
const alongY = new Road(new Vector2(10, 0), new Vector2(10, 100), 2);
const wide = new Road(new Vector2(0, 0), new Vector2(100, 0), 6);

const xz = (v: { x: number; z: number }): [number, number] => [v.x, v.z];

describe('TrafficCar', () => {
  it('waits at the road start until its first update, turned along the road', () => {
    const car = carOn(alongX, 50, 1);
    expect(car.object.position.toArray()).toEqual([0, 0.8, 10]);
    expect(car.object.rotation.y).toBeCloseTo(Math.PI / 2, 12);
    expect(car.speed).toBe(2);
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
    const car = carOn(road, s, k);
    for (let i = 0; i < steps; i++) car.update(1 / 20);
    expect(car.position).toBeCloseTo(distance, 9);
    expect(car.lane).toBe(lane);
    expect(car.direction).toBe(direction);
    expect(car.object.position.y).toBe(0.8);
    xz(car.object.position).forEach((value, a) => expect(value).toBeCloseTo(body[a], 9));
    xz(car.lights[0].position).forEach((value, a) => expect(value).toBeCloseTo(front[a], 9));
    // The rear light trails by the same amount.
    const rear = car.lights[1].position;
    expect(rear.x + car.lights[0].position.x).toBeCloseTo(2 * car.object.position.x, 9);
    expect(rear.z + car.lights[0].position.z).toBeCloseTo(2 * car.object.position.z, 9);
  });

  it('turns at the start as well, back to the original lane', () => {
    const car = carOn(alongX, 0.05, 1);
    car.direction = -1;
    car.lane = -0.5;
    car.update(1 / 20);
    expect([car.position, car.direction, car.lane]).toEqual([0, 1, 0.5]);
  });

  it.each([0, 0.999999])('moves between 0.075 and 0.125 per step on a 2-lane road (draw %s)', (r) => {
    const car = carOn(alongX, 10, 1, r);
    car.update(1 / 20);
    const step = car.position - 10;
    expect(step).toBeGreaterThan(0.075 - 1e-12);
    expect(step).toBeLessThan(0.125);
  });

  it('paints the body in the drawn colour and lights white at the front, red at the rear', () => {
    // Speed, the car node's id (four draws), then the colour.
    const draws = [0.5, 0, 0, 0, 0, 0.2];
    let next = 0;
    vi.spyOn(Math, 'random').mockImplementation(() => draws[next++] ?? 0);
    const car = new TrafficCar(alongX, 0, 1);
    const body = car.object.children.find((child): child is Mesh => child instanceof Mesh);
    expect((body?.material as MeshPhysicalMaterial).color.getHex()).toBe(carColors[Math.floor(6 * 0.2)]);
    expect((body?.material as MeshPhysicalMaterial).roughness).toBe(0.1);
    expect(car.lights.map((l) => [l.color.getHex(), l.intensity, l.userData.dynamic, l.userData.flickerIntensity])).toEqual([
      [0xffffff, 15, true, 0],
      [0xff1111, 13, true, 0],
    ]);
    // Colours are linear once set.
    expect(car.lights[1].color.g).toBeCloseTo(new Color().setRGB(0x11 / 255, 0, 0, 'srgb').r, 12);
  });
});
