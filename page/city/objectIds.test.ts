import { BoxGeometry, Color, Group, MeshPhysicalMaterial, Object3D, PointLight } from 'three';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { OBJECT_ID_DRAWS, POINT_LIGHT_OBJECTS } from '../render/core/objectIds';
import { LampLight, makeBoxProxy, makeProxy, makeRedLamp, makeSphereProxy, makeStreetLamp, PropGroup } from './props';

afterEach(() => {
  vi.restoreAllMocks();
});

/** How many values `make` draws from Math.random. */
function drawsOf(make: () => unknown): number {
  const random = vi.spyOn(Math, 'random').mockReturnValue(0.25);
  make();
  const draws = random.mock.calls.length;
  random.mockRestore();
  return draws;
}

describe('object identifier draws', () => {
  it.each([
    ['a scene node', () => new Object3D(), OBJECT_ID_DRAWS],
    ['a group', () => new Group(), OBJECT_ID_DRAWS],
    ['a geometry', () => new BoxGeometry(), OBJECT_ID_DRAWS],
    ['a material', () => new MeshPhysicalMaterial(), OBJECT_ID_DRAWS],
    ['a point light with its shadow camera', () => new PointLight(0xffffff, 1), POINT_LIGHT_OBJECTS * OBJECT_ID_DRAWS],
  ])('three.js draws as many for %s as the city counts', (_, make, draws) => {
    expect(drawsOf(make)).toBe(draws);
  });

  it.each([
    // What each stands for: a scene node (kindless: its own node), a point light.
    ['a kindless proxy', makeProxy, () => new Object3D()],
    ['a box proxy', makeBoxProxy, () => new Object3D()],
    ['a sphere proxy', makeSphereProxy, () => new Object3D()],
    ['a lamp light', () => new LampLight(new Color(0xffffff), 40, 1), () => new PointLight(0xffffff, 40)],
    ['a prop group', () => new PropGroup(), () => new Group()],
    // Root, pole, colour, bulb, light: as many as the scene nodes and the light it was made of, plus the colour.
    ['a street lamp', makeStreetLamp, () => [new Object3D(), new Object3D(), Math.random(), new Object3D(), new PointLight()]],
    ['a red lamp', makeRedLamp, () => [new Object3D(), new Object3D(), new Object3D(), new PointLight()]],
  ])('%s draws what the three.js objects it stands for drew', (_, make, old) => {
    expect(drawsOf(make)).toBe(drawsOf(old));
  });

  it('draws the colour of a street lamp between its pole and its bulb', () => {
    // Root (4) and pole (4) first, so draw 9 decides the colour.
    const draws = Array<number>(21).fill(0.9);
    draws[8] = 0.1;
    let next = 0;
    vi.spyOn(Math, 'random').mockImplementation(() => draws[next++]);
    const lamp = makeStreetLamp();
    expect(next).toBe(21);
    expect(lamp.children[0].light?.color.getHex()).toBe(0xffaa77);
  });
});
