// The seeded city against a record of it: SHA-256 digests of every instance
// array, of both light sets, of the cars and their bodies, of the nodes that
// stay in the scene, a few decoded rows, the console output, and the draws
// around it.
// Any change in what generate() builds, or in how many random values it draws
// (three.js draws four per object id), shows up here.
// After an intended change of the city: npx vitest run -u page/city/generatedCity.test.ts
import { createHash } from 'node:crypto';
import type { BufferAttribute, InstancedBufferAttribute, InstancedMesh, Material, Object3D } from 'three';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { CityGenerator, type GeneratedCity } from './cityGenerator';
import { SeededRandom } from './seededRandom';
import type { Traffic } from './traffic';

/** Rows decoded in full for the reader; the digests cover the rest. */
const DECODED_ROWS = 2;
/** Draws recorded after generate() returns: where the texts and the occlusion kernel start. */
const NEXT_DRAWS = 6;

interface Recorded {
  city: GeneratedCity;
  draws: number;
  nextDraws: number[];
  logs: unknown[][];
  tables: unknown[];
}

/** Generates the city with the page's seeded source installed as Math.random, as the page does. */
function generateSeeded(): Recorded {
  const random = new SeededRandom(123, 456, 789, 101112);
  let draws = 0;
  const original = Math.random;
  Math.random = () => {
    draws++;
    return random.next();
  };
  const logs: unknown[][] = [];
  const tables: unknown[] = [];
  const log = vi.spyOn(console, 'log').mockImplementation((...args: unknown[]) => void logs.push(args));
  const table = vi.spyOn(console, 'table').mockImplementation((data: unknown) => void tables.push(data));
  const time = vi.spyOn(console, 'time').mockImplementation(() => {});
  const timeEnd = vi.spyOn(console, 'timeEnd').mockImplementation(() => {});
  try {
    const city = new CityGenerator().generate();
    const drawn = draws;
    const nextDraws = Array.from({ length: NEXT_DRAWS }, () => Math.random() * 2 ** 32);
    return { city, draws: drawn, nextDraws, logs, tables };
  } finally {
    Math.random = original;
    for (const spy of [log, table, time, timeEnd]) spy.mockRestore();
  }
}

const sha256 = (array: ArrayBufferView): string =>
  createHash('sha256').update(new Uint8Array(array.buffer, array.byteOffset, array.byteLength)).digest('hex');

const sha256Text = (lines: readonly string[]): string => createHash('sha256').update(lines.join('\n')).digest('hex');

const isInstanced = (node: Object3D): node is InstancedMesh => (node as InstancedMesh).isInstancedMesh === true;
/** The instanced props: every instanced mesh but the cars' bodies. */
const isInstancedProp = (node: Object3D): node is InstancedMesh => isInstanced(node) && node.userData.cars !== true;

function materialName(material: Material | Material[]): string {
  const single = Array.isArray(material) ? material[0] : material;
  return single.name !== '' ? single.name : single.type;
}

/** The per-instance attributes of a mesh in attachment order, instanceMatrix first. */
function instanceArrays(mesh: InstancedMesh): [string, InstancedBufferAttribute][] {
  const attributes: [string, InstancedBufferAttribute][] = [];
  for (const [name, attribute] of Object.entries(mesh.geometry.attributes)) {
    if ((attribute as InstancedBufferAttribute).isInstancedBufferAttribute) {
      attributes.push([name, attribute as InstancedBufferAttribute]);
    }
  }
  return [['instanceMatrix', mesh.instanceMatrix], ...attributes];
}

function recordInstancedMesh(mesh: InstancedMesh): Record<string, unknown> {
  const arrays = instanceArrays(mesh);
  const rows = Array.from({ length: Math.min(DECODED_ROWS, mesh.count) }, (_, i) =>
    Object.fromEntries(arrays.map(([name, a]) => [name, Array.from(a.array.slice(a.itemSize * i, a.itemSize * (i + 1)))])),
  );
  return {
    material: materialName(mesh.material),
    count: mesh.count,
    userData: mesh.userData,
    attributes: arrays.map(([name, a]) => `${name} ${a.itemSize}`),
    sha256: Object.fromEntries(arrays.map(([name, a]) => [name, sha256(a.array)])),
    rows,
  };
}

/** Car i as plain numbers: its road, where it stands, how it drives, its colour; where its body and lights stand is in their instance arrays. */
function carRow(traffic: Traffic, i: number): Record<string, unknown> {
  const car = traffic.car(i);
  return {
    road: [car.road.start.x, car.road.start.y, car.road.end.x, car.road.end.y, car.road.lanes],
    position: car.position,
    lane: car.lane,
    direction: car.direction,
    speed: car.speed,
    color: car.color,
  };
}

/** Every node that stays in `props`, depth first: kind, identifier, children, transforms. */
function structureLines(props: Object3D): string[] {
  const lines: string[] = [];
  props.traverse((node) => {
    lines.push(
      [
        node.type,
        node.uuid,
        node.children.length,
        JSON.stringify(node.userData),
        ...node.position.toArray(),
        ...node.quaternion.toArray(),
        ...node.scale.toArray(),
        ...node.matrix.elements,
        ...node.matrixWorld.elements,
      ].join(' '),
    );
  });
  return lines;
}

function record({ city, draws, nextDraws, logs, tables }: Recorded): Record<string, unknown> {
  const { props, lights, entities } = city;
  const structure = structureLines(props);
  const nodeTypes: Record<string, number> = {};
  props.traverse((node) => (nodeTypes[node.type] = (nodeTypes[node.type] ?? 0) + 1));
  const [traffic] = entities;
  const cars = Array.from({ length: traffic.count }, (_, i) => carRow(traffic, i));
  return {
    draws,
    nextDraws,
    console: { table: tables, log: logs },
    props: {
      children: props.children.length,
      nodeTypes,
      structureSha256: sha256Text(structure),
      firstNodes: structure.slice(0, DECODED_ROWS + 1),
    },
    instancedMeshes: props.children.filter(isInstancedProp).map(recordInstancedMesh),
    lightSets: lights.children.filter(isInstanced).map(recordInstancedMesh),
    cars: {
      count: cars.length,
      sha256: sha256Text(cars.map((car) => JSON.stringify(car))),
      rows: cars.slice(0, DECODED_ROWS),
      bodies: recordInstancedMesh(traffic.bodies!),
    },
  };
}

/** Indented JSON with each list of numbers on one line. */
function format(value: unknown): string {
  const text = JSON.stringify(value, null, 2);
  return `${text.replace(/\[\s+([-\d.e+,\s]*?)\s+\]/g, (_, body: string) => `[${body.split(/,\s+/).join(', ')}]`)}\n`;
}

describe('the seeded city', () => {
  let recorded: Recorded;
  beforeAll(() => {
    recorded = generateSeeded();
  }, 120_000);
  afterAll(() => {
    vi.restoreAllMocks();
  });

  it('matches its record: instances, light sets, cars, remaining nodes, console output and draws', async () => {
    await expect(format(record(recorded))).toMatchFileSnapshot('./generatedCity.fixture.json');
  }, 60_000);

  it('records every per-instance attribute of the five meshes, the car bodies and the two light sets', () => {
    const meshes = recorded.city.props.children.filter(isInstancedProp);
    expect(meshes.map((mesh) => materialName(mesh.material))).toEqual([
      'RoadMaterial',
      'GridMaterial',
      'BuildingMaterial',
      'LampMaterial',
      'MeshPhysicalMaterial',
    ]);
    const bodies = recorded.city.entities[0].bodies!;
    for (const mesh of [...meshes, bodies, ...recorded.city.lights.children.filter(isInstanced)]) {
      for (const [, attribute] of instanceArrays(mesh)) {
        expect(attribute.count).toBe(mesh.count);
        expect((attribute as BufferAttribute).array).toBeInstanceOf(Float32Array);
      }
    }
  });
});
