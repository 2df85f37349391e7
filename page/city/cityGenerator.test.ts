import {
  BoxGeometry,
  Color,
  Group,
  Matrix4,
  MeshPhysicalMaterial,
  Object3D,
  PointLight,
  Scene,
  Vector3,
  type InstancedBufferAttribute,
  type InstancedMesh,
} from 'three';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { CityGenerator, coveringSphere, type GeneratedCity } from './cityGenerator';
import { lightVolumeMaterial } from '../render/lights/lightVolumeMaterial';
import { makeBoxProxy, makeStreetLamp, PropGroup, type ProxyObject } from './props';
import { PlacedLights, ProxyPlacement, type PlacedProxies } from './proxyPlacement';
import { SeededRandom } from './seededRandom';
import { buildingMaterial, gridMaterial, lampMaterial, roadMaterial } from './surfaceMaterials';

afterEach(() => {
  vi.restoreAllMocks();
});

const generator = new CityGenerator();
const attribute = (mesh: InstancedMesh, name: string): number[] =>
  Array.from((mesh.geometry.getAttribute(name) as InstancedBufferAttribute).array);
const linear = (hex: number): number[] => new Color(hex).toArray();

/** A box proxy placed and coloured. */
function box(x: number, color: number, setUp: (proxy: ProxyObject) => void = () => {}): ProxyObject {
  const proxy = makeBoxProxy();
  proxy.position.set(x, 2, -x);
  proxy.rotation.y = x / 10;
  proxy.scale.set(3, 4, 5);
  proxy.material.color.set(color);
  setUp(proxy);
  return proxy;
}

/** The world matrix three.js gives a node with the proxy's transform in a group at the origin. */
function worldMatrixOf(proxy: ProxyObject): number[] {
  const node = new Object3D();
  node.position.copy(proxy.position);
  node.rotation.copy(proxy.rotation);
  node.scale.copy(proxy.scale);
  new Group().add(node).updateMatrixWorld();
  return node.matrixWorld.elements;
}

/** Places proxies of one kind and surface material in a group at the origin. */
function placed(proxies: readonly ProxyObject[]): PlacedProxies {
  const placement = new ProxyPlacement();
  for (const proxy of proxies) placement.place(proxy, new Matrix4());
  const lists = [...placement.boxes.values(), placement.spheres, placement.cylinders].filter((l) => l !== null);
  expect(lists).toHaveLength(1);
  return lists[0];
}

describe('CityGenerator.buildInstanced', () => {
  const unitBox = new BoxGeometry(1, 1, 1);

  it('copies world matrices and the attributes the surface material names', () => {
    const proxies = [10, 20].map((length, i) =>
      box(i, 0x808080, (proxy) => {
        proxy.material.customShader = roadMaterial;
        proxy.material.width = 6 * (i + 1);
        proxy.material.length = length;
      }),
    );
    const mesh = generator.buildInstanced(unitBox, placed(proxies));
    expect(mesh.material).toBe(roadMaterial);
    expect(mesh.count).toBe(2);
    expect(mesh.instanceMatrix.count).toBe(2);
    expect(Array.from(mesh.instanceMatrix.array)).toEqual(
      Array.from(new Float32Array([...worldMatrixOf(proxies[0]), ...worldMatrixOf(proxies[1])])),
    );
    expect(attribute(mesh, 'width')).toEqual([6, 12]);
    expect(attribute(mesh, 'length')).toEqual([10, 20]);
    expect(mesh.geometry.getAttribute('color')).toBeUndefined();
    expect(mesh.geometry.index).toBe(unitBox.index);
    expect(mesh.frustumCulled).toBe(false);
    expect(mesh.userData.instanced).toBe(true);
  });

  it.each([
    ['no custom shader', null],
    ['a material that declares no attributes', gridMaterial],
  ])('falls back to linear colour and emission for %s', (_, customShader) => {
    const proxies = [
      box(1, 0xaaaaaa, (p) => (p.material.customShader = customShader)),
      box(2, 0xff0000, (p) => {
        p.material.customShader = customShader;
        p.material.emissive.set(0x00ff00);
      }),
    ];
    const mesh = generator.buildInstanced(unitBox, placed(proxies));
    expect(attribute(mesh, 'color')).toEqual(Array.from(new Float32Array([...linear(0xaaaaaa), ...linear(0xff0000)])));
    expect(attribute(mesh, 'emissive')).toEqual([0, 0, 0, 0, 1, 0]);
    if (customShader === null) {
      expect(mesh.material).toBeInstanceOf(MeshPhysicalMaterial);
      expect((mesh.material as MeshPhysicalMaterial).roughness).toBe(1);
    } else {
      expect(mesh.material).toBe(customShader);
    }
  });

  it('gives bulbs their colour, emission and flicker intensity, and ignores later changes to a proxy', () => {
    const bulb = makeStreetLamp().children[0];
    const proxies = placed([bulb]);
    const mesh = generator.buildInstanced(unitBox, proxies);
    expect(mesh.material).toBe(lampMaterial);
    expect(attribute(mesh, 'color')).toEqual([1, 1, 1]);
    expect(attribute(mesh, 'emissive')).toEqual(Array.from(new Float32Array(bulb.material.emissive.toArray())));
    expect(attribute(mesh, 'flickerIntensity')).toEqual([1]);
    const before = Array.from(mesh.instanceMatrix.array);
    bulb.position.x += 5;
    bulb.material.color.set(0x000000);
    expect(Array.from(mesh.instanceMatrix.array)).toEqual(before);
    expect(attribute(mesh, 'color')).toEqual([1, 1, 1]);
    expect(Array.from(generator.buildInstanced(unitBox, proxies).instanceMatrix.array)).toEqual(before);
  });
});

describe('CityGenerator.buildInstancedLights', () => {
  it('writes matrix, linear colour, intensity and flicker intensity (0 when absent) per light', () => {
    const lamp = new PointLight(0xffccaa, 40);
    lamp.userData.flickerIntensity = 1;
    lamp.position.set(1, 2, 3);
    lamp.scale.setScalar(160);
    const plain = new PointLight(0xff1111, 13);
    for (const light of [lamp, plain]) light.updateMatrixWorld();
    const mesh = generator.buildInstancedLights(PlacedLights.of([lamp, plain]));
    expect(mesh.material).toBe(lightVolumeMaterial);
    expect(mesh.count).toBe(2);
    expect(Array.from(mesh.instanceMatrix.array.slice(0, 16))).toEqual(lamp.matrixWorld.elements);
    expect(attribute(mesh, 'color')).toEqual(Array.from(new Float32Array([...linear(0xffccaa), ...linear(0xff1111)])));
    expect(attribute(mesh, 'intensity')).toEqual([40, 13]);
    expect(attribute(mesh, 'flickerIntensity')).toEqual([1, 0]);
    expect(mesh.geometry.getAttribute('normal')).toBeUndefined();
    expect(mesh.frustumCulled).toBe(false);
  });

  it('builds a set without instances from no lights', () => {
    const mesh = generator.buildInstancedLights(new PlacedLights());
    expect(mesh.count).toBe(0);
    expect(mesh.instanceMatrix.count).toBe(0);
  });
});

/** Generates the show's city with the page's seeded random source. */
function generateShowCity(): { city: GeneratedCity; table: Record<string, number>; groups: [string, number][] } {
  const random = new SeededRandom();
  vi.spyOn(Math, 'random').mockImplementation(() => random.next());
  const table = vi.spyOn(console, 'table').mockImplementation(() => {});
  const log = vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'time').mockImplementation(() => {});
  vi.spyOn(console, 'timeEnd').mockImplementation(() => {});
  const city = generator.generate();
  const groups = log.mock.calls.filter((call) => typeof call[0] === 'string') as [string, number][];
  const result = { city, table: table.mock.calls[0][0] as Record<string, number>, groups };
  vi.restoreAllMocks();
  return result;
}

describe('the generated city', () => {
  let city: GeneratedCity;
  let table: Record<string, number>;
  let groups: [string, number][];
  let meshes: InstancedMesh[];
  const meshOf = (material: unknown): InstancedMesh => {
    const mesh = meshes.find((m) => m.material === material);
    if (mesh === undefined) throw new Error('no such instanced mesh');
    return mesh;
  };

  beforeAll(() => {
    ({ city, table, groups } = generateShowCity());
    meshes = city.props.children.filter(
      (node): node is InstancedMesh => (node as InstancedMesh).isInstancedMesh === true && node.userData.cars !== true,
    );
  }, 120_000);

  it('logs the counts table, which matches the instanced meshes and light sets', () => {
    expect(Object.keys(table)).toEqual(['boxes', 'spheres', 'cylinders', 'lights', 'dynamicLights', 'entities']);
    const [staticSet, carSet] = city.lights.children as InstancedMesh[];
    const boxCount = [roadMaterial, gridMaterial, buildingMaterial].reduce((sum, m) => sum + meshOf(m).count, 0);
    const cylinders = meshes.find((m) => m.material instanceof MeshPhysicalMaterial);
    expect(table).toEqual({
      boxes: boxCount,
      spheres: meshOf(lampMaterial).count,
      cylinders: cylinders?.count,
      lights: staticSet.count,
      dynamicLights: carSet.count,
      entities: city.entities[0].count,
    });
    // One light per bulb, two per car.
    expect(table.lights).toBe(table.spheres);
    expect(table.dynamicLights).toBe(2 * table.entities);
    expect(table.entities).toBeGreaterThan(1000);
    expect(groups.map(([name]) => name)).toEqual(['RoadMaterial', 'GridMaterial', 'BuildingMaterial']);
    expect(groups.map(([, size]) => size)).toEqual([roadMaterial, gridMaterial, buildingMaterial].map((m) => meshOf(m).count));
  });

  it('keeps groups, empty lamp roots, decks, the car bodies and the five instanced meshes, and lets go of every proxy', () => {
    const kinds = new Set<string>();
    city.props.traverse((node) => {
      if (node instanceof PropGroup) expect(node.proxies).toEqual([]);
      const empty = node.type === 'Object3D' && node.children.length === 0;
      kinds.add(empty ? 'empty node' : node.type);
    });
    expect(kinds).toEqual(new Set(['Group', 'empty node', 'Mesh']));
    expect(meshes).toHaveLength(5);
    // The bodies come before the five, where the cars' nodes used to stand.
    const bodies = city.entities[0].bodies!;
    expect(city.props.children.indexOf(bodies)).toBe(city.props.children.indexOf(meshes[0]) - 1);
    expect(bodies.count).toBe(city.entities[0].count);
  });

  it('leaves every node out of the per-frame matrix update, their matrices placed: the cars move by their instances', () => {
    const scene = new Scene();
    scene.add(city.props);
    const placedWorlds = new Map<Object3D, number[]>();
    city.props.traverse((node) => placedWorlds.set(node, [...node.matrixWorld.elements]));
    const compose = vi.spyOn(Matrix4.prototype, 'compose');
    const multiply = vi.spyOn(Matrix4.prototype, 'multiplyMatrices');
    scene.updateMatrixWorld();
    // The scene and the city's root.
    expect(compose).toHaveBeenCalledTimes(2);
    expect(multiply).toHaveBeenCalledTimes(1);
    vi.restoreAllMocks();
    scene.remove(city.props);
    city.props.traverse((node) => {
      if (node === city.props) return;
      expect(node.matrixAutoUpdate).toBe(false);
      expect(node.matrixWorld.elements).toEqual(placedWorlds.get(node));
    });
    for (const lightSet of city.lights.children) expect(lightSet.matrixAutoUpdate).toBe(false);
  }, 60_000);

  it('hides only the groups that hold nothing drawable, so that the renderer walks past their lamp roots', () => {
    const hidden = city.props.children.filter((node) => !node.visible);
    expect(hidden.length).toBeGreaterThan(500);
    for (const node of hidden) node.traverse((n) => expect((n as InstancedMesh).isMesh).toBeUndefined());
    // Every mesh stays in view: the decks, the bodies, the instanced props.
    const meshes: Object3D[] = [];
    city.props.traverseVisible((node) => void ((node as InstancedMesh).isMesh === true && meshes.push(node)));
    let all = 0;
    city.props.traverse((node) => void ((node as InstancedMesh).isMesh === true && all++));
    expect(meshes).toHaveLength(all);
    expect(all).toBe(8);
  });

  it('builds buildings by the storey rule: bases 1 + 3 · (3 + q) high, tops half their base', () => {
    const matrices = meshOf(buildingMaterial).instanceMatrix.array;
    const position = new Vector3();
    const scale = new Vector3();
    let bases = 0;
    for (let i = 0; i < matrices.length; i += 16) {
      const matrix = new Matrix4().fromArray(matrices, i);
      position.setFromMatrixPosition(matrix);
      scale.setFromMatrixScale(matrix);
      const isBase = Math.abs(position.y - scale.y / 2) < 1e-3;
      const baseHeight = isBase ? scale.y : 2 * scale.y;
      const storeys = (baseHeight - 1) / 3 - 3;
      expect(Math.abs(storeys - Math.round(storeys))).toBeLessThan(1e-4);
      expect(Math.round(storeys)).toBeGreaterThanOrEqual(0);
      expect(Math.round(storeys)).toBeLessThanOrEqual(24);
      if (!isBase) expect(position.y).toBeCloseTo(1.25 * baseHeight, 3);
      if (isBase) bases++;
    }
    expect(bases).toBeGreaterThan(matrices.length / 16 / 2);
  });

  it('sizes every light volume by the table of lamp and car lights', () => {
    const [staticSet, carSet] = city.lights.children as InstancedMesh[];
    expect(carSet.userData.carLights).toBe(true);
    expect(staticSet.userData.carLights).toBeUndefined();
    const rows = (mesh: InstancedMesh): Set<string> => {
      const colors = attribute(mesh, 'color');
      const intensities = attribute(mesh, 'intensity');
      const flickers = attribute(mesh, 'flickerIntensity');
      const found = new Set<string>();
      for (let i = 0; i < mesh.count; i++) {
        const radius = new Vector3().setFromMatrixScale(new Matrix4().fromArray(mesh.instanceMatrix.array, 16 * i)).x;
        const hex = new Color().fromArray(colors, 3 * i).getHex();
        found.add(`${hex.toString(16)} ${intensities[i]} ${flickers[i]} ${Math.round(radius * 1000) / 1000}`);
      }
      return found;
    };
    expect(rows(staticSet)).toEqual(
      new Set(['ffccaa 40 1 64', 'ffaa77 40 1 64', 'ffccaa 40 1 32', 'ffaa77 40 1 32', 'ff0000 20 1 24', 'ff0000 20 1 12']),
    );
    expect(rows(carSet)).toEqual(new Set(['ffffff 15 0 45', 'ff1111 13 0 39']));
  });

  it('is the same city on every run from the same seed', () => {
    const second = generateShowCity().city;
    const arrays = (generated: GeneratedCity): number[][] =>
      [...generated.props.children, ...generated.lights.children]
        .filter((node): node is InstancedMesh => (node as InstancedMesh).isInstancedMesh === true)
        .flatMap((mesh) => [
          Array.from(mesh.instanceMatrix.array),
          ...Object.values(mesh.geometry.attributes)
            .filter((a) => (a as InstancedBufferAttribute).isInstancedBufferAttribute)
            .map((a) => Array.from(a.array)),
        ]);
    const first = arrays(city);
    const again = arrays(second);
    expect(again.length).toBe(first.length);
    again.forEach((array, k) => expect(array).toEqual(first[k]));
  }, 120_000);
});

describe('coveringSphere', () => {
  it.each([
    [16, 8],
    [32, 16],
    [6, 4],
  ])('with %s × %s segments keeps every face at least 1 from the centre, the nearest at exactly 1', (w, h) => {
    const sphere = coveringSphere(w, h);
    const position = sphere.getAttribute('position');
    const index = sphere.index!;
    const [a, b, c] = [new Vector3(), new Vector3(), new Vector3()];
    let nearest = Infinity;
    for (let i = 0; i < index.count; i += 3) {
      a.fromBufferAttribute(position, index.getX(i));
      b.fromBufferAttribute(position, index.getX(i + 1));
      c.fromBufferAttribute(position, index.getX(i + 2));
      const normal = new Vector3().subVectors(c, b).cross(new Vector3().subVectors(a, b)).normalize();
      // Faces wind outwards, so the sphere's back faces are the far side of the volume.
      expect(normal.dot(a)).toBeGreaterThan(0);
      nearest = Math.min(nearest, normal.dot(a));
    }
    expect(nearest).toBeCloseTo(1, 6);
  });
});
