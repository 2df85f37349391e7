import { Group, Matrix4, Object3D, PointLight, Vector3 } from 'three';
import { describe, expect, it } from 'vitest';
import { makeBoxProxy, makeCylinderProxy, makeRedLamp, makeStreetLamp, PropGroup, type ProxyObject } from './props';
import { PlacedLights, ProxyPlacement, type PlacedProxies } from './proxyPlacement';
import { buildingMaterial, gridMaterial, roadMaterial } from './surfaceMaterials';

/** Float32 bits, so that -0 and +0 differ. */
const bits = (values: ArrayLike<number>): number[] => Array.from(new Uint32Array(new Float32Array(values).buffer));

/** The scene node a proxy used to be, with its children and light, as three.js builds it. */
function sceneNodeOf(proxy: ProxyObject): Object3D {
  const node = new Object3D();
  node.position.copy(proxy.position);
  node.rotation.copy(proxy.rotation);
  node.scale.copy(proxy.scale);
  if (proxy.light !== null) {
    const light = new PointLight(proxy.light.color, proxy.light.intensity);
    light.scale.setScalar(4 * proxy.light.intensity);
    node.add(light);
  }
  for (const child of proxy.children) node.add(sceneNodeOf(child));
  return node;
}

describe('ProxyPlacement.place', () => {
  it('writes the very bits three.js gives the scene nodes the proxies stand for', () => {
    // A raised, scaled group holding a turned box (turns make -0 entries), a half-scale
    // street lamp and a red lamp on a mast top.
    const group = new PropGroup();
    group.position.set(3, 8, -2);
    group.scale.set(1, 2, 1);
    const box = makeBoxProxy();
    box.position.set(10.1, -0.5, 3.3);
    box.rotation.y = -Math.PI / 2;
    box.scale.set(991, 1, 12);
    const lamp = makeStreetLamp();
    lamp.position.set(0.0018142035517496435, 0, 1003.6008995429844);
    lamp.scale.setScalar(0.5);
    const redLamp = makeRedLamp();
    redLamp.position.set(15, 69 + 46 / 4, 15);
    const proxies = [box, lamp, redLamp];

    const reference = new Group();
    reference.position.copy(group.position);
    reference.scale.copy(group.scale);
    for (const proxy of proxies) reference.add(sceneNodeOf(proxy));
    new Group().add(reference).updateMatrixWorld(true);
    const expected = { box: [] as number[], sphere: [] as number[], cylinder: [] as number[], light: [] as number[] };
    const kinds: (keyof typeof expected)[] = [];
    const walk = (proxy: ProxyObject): void => {
      if (proxy.kind !== null) kinds.push(proxy.kind);
      if (proxy.light !== null) kinds.push('light');
      proxy.children.forEach(walk);
    };
    proxies.forEach(walk);
    let k = 0;
    reference.traverse((node) => {
      if (node === reference || (node.type === 'Object3D' && node.children.length === 2)) return;
      expected[kinds[k++]].push(...node.matrixWorld.elements);
    });

    new Group().add(group).updateMatrixWorld(true);
    for (const proxy of proxies) group.addProxy(proxy);
    const placement = new ProxyPlacement();
    placement.placeGroup(group);
    expect(bits(placement.boxes.get('default')?.matrixArray() ?? [])).toEqual(bits(expected.box));
    expect(bits(placement.spheres?.matrixArray() ?? [])).toEqual(bits(expected.sphere));
    expect(bits(placement.cylinders?.matrixArray() ?? [])).toEqual(bits(expected.cylinder));
    expect(bits(placement.lights.matrixArray())).toEqual(bits(expected.light));
    expect(expected.box).toContain(-0);
    // The lamps' roots stay in the group, placed as three.js places them, and the proxies are let go.
    expect(group.children).toEqual([lamp.node, redLamp.node]);
    expect(lamp.node?.matrixWorld.elements).toEqual(reference.children[1].matrixWorld.elements);
    expect(group.proxies).toEqual([]);
  });

  it('sorts boxes by surface material in the order of each material first box, bulbs and poles apart', () => {
    const boxes = [roadMaterial, gridMaterial, null, roadMaterial, buildingMaterial, gridMaterial].map((material, i) => {
      const box = makeBoxProxy();
      box.material.customShader = material;
      box.position.x = i;
      return box;
    });
    const placement = new ProxyPlacement();
    for (const proxy of [...boxes, makeStreetLamp(), makeCylinderProxy()]) placement.place(proxy, new Matrix4());
    const xs = (list: PlacedProxies): number[] => {
      const matrices = list.matrixArray();
      return Array.from({ length: list.count }, (_, i) => matrices[16 * i + 12]);
    };
    expect([...placement.boxes].map(([name, list]) => [name, xs(list)])).toEqual([
      ['RoadMaterial', [0, 3]],
      ['GridMaterial', [1, 5]],
      ['default', [2]],
      ['BuildingMaterial', [4]],
    ]);
    expect(placement.boxCount).toBe(6);
    expect([placement.spheres?.count, placement.cylinders?.count, placement.lights.count]).toEqual([1, 2, 1]);
  });

  it('places a lamp whose bulb and pole were asked for from its own copies, other lamps from the shared parts', () => {
    const [changed, untouched] = [makeRedLamp(), makeRedLamp()];
    const [bulb, pole] = changed.children;
    bulb.position.y = 7;
    bulb.material.emissive.setRGB(0.5, 0.25, 0);
    pole.scale.y = 3;
    expect(changed.lampParts).toBeNull();
    expect(untouched.lampParts?.parts.map((part) => part.kind)).toEqual(['sphere', 'cylinder']);
    // The shared records cannot be changed through one lamp.
    expect(() => untouched.lampParts?.parts[0].material.emissive.setRGB(1, 1, 1)).toThrow(TypeError);

    const placement = new ProxyPlacement();
    for (const lamp of [changed, untouched, changed]) placement.place(lamp, new Matrix4());
    const emissive = placement.spheres!.attributeArray(placement.spheres!.attributes.findIndex((a) => a.name === 'emissive'));
    const red = untouched.lampParts!.parts[0].material.emissive;
    expect(Array.from(emissive)).toEqual([...[0.5, 0.25, 0], ...red.toArray(), ...[0.5, 0.25, 0]]);
    const heightOf = (matrices: Float32Array, i: number): number => matrices[16 * i + 13];
    expect([0, 1, 2].map((i) => heightOf(placement.spheres!.matrixArray(), i))).toEqual([7, 5, 7]);
    expect([0, 1, 2].map((i) => heightOf(placement.lights.matrixArray(), i))).toEqual([7, 5, 7]);
    const poles = placement.cylinders!.matrixArray();
    expect([0, 1, 2].map((i) => poles[16 * i + 5])).toEqual([3, 5, 3]);
  });

  it.each([
    ['street lamp, full scale', makeStreetLamp, 1, 64],
    ['street lamp, half scale', makeStreetLamp, 0.5, 32],
    ['red lamp, full scale', makeRedLamp, 1, 24],
    ['red lamp, half scale', makeRedLamp, 0.5, 12],
  ])('%s: the light volume radius follows the lamp, the bulb stands on the pole', (_, make, scale, radius) => {
    const lamp = make();
    lamp.scale.setScalar(scale);
    const placement = new ProxyPlacement();
    placement.place(lamp, new Matrix4());
    const light = new Matrix4().fromArray(placement.lights.matrixArray());
    expect(new Vector3().setFromMatrixScale(light).x).toBeCloseTo(radius, 5);
    const bulb = new Matrix4().fromArray(placement.spheres?.matrixArray() ?? []);
    expect(new Vector3().setFromMatrixPosition(bulb).y).toBeCloseTo(5 * scale, 6);
    expect(new Vector3().setFromMatrixPosition(light).y).toBeCloseTo(5 * scale, 6);
  });
});

describe('PlacedLights.of', () => {
  it('takes flicker intensity from user data, 0 when absent', () => {
    const flickering = new PointLight(0xffffff, 40);
    flickering.userData.flickerIntensity = 1;
    const plain = new PointLight(0xffffff, 13);
    const placed = PlacedLights.of([flickering, plain]);
    expect(Array.from(placed.flickerArray())).toEqual([1, 0]);
    expect(Array.from(placed.intensityArray())).toEqual([40, 13]);
  });
});
