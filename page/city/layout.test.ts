import { CatmullRomCurve3, Vector2, Vector3 } from 'three';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { buildHighway } from './highway';
import { CityBlock, layoutCity, pointsNearRect, rectDistance, Road, type LayoutEntry } from './layout';
import type { ProxyObject } from './props';
import { SeededRandom } from './seededRandom';
import { buildingMaterial } from './surfaceMaterials';

/** Math.random yields exactly these values, then fails; returns how many are left. */
function scriptRandom(values: number[]): () => number {
  let next = 0;
  vi.spyOn(Math, 'random').mockImplementation(() => {
    if (next >= values.length) throw new Error(`random draw ${next + 1} was not scripted`);
    return values[next++];
  });
  return () => values.length - next;
}

function constantRandom(value: number): void {
  vi.spyOn(Math, 'random').mockReturnValue(value);
}

afterEach(() => {
  vi.restoreAllMocks();
});

const blocks = (entries: LayoutEntry[]): CityBlock[] => entries.filter((e): e is CityBlock => e instanceof CityBlock);
const roads = (entries: LayoutEntry[]): Road[] => entries.filter((e): e is Road => e instanceof Road);

const v = (x: number, y: number): Vector2 => new Vector2(x, y);

describe('rectDistance', () => {
  it.each([
    ['centre of a 10 × 4 rectangle', v(5, 2), -2],
    ['inside, nearest the left side', v(1, 2), -1],
    ['on an edge', v(10, 3), 0],
    ['outside to the right', v(13, 2), 3],
    ['outside diagonally (Chebyshev)', v(13, 9), 5],
  ])('%s', (_, p, expected) => {
    expect(rectDistance(v(0, 0), v(10, 4), p)).toBeCloseTo(expected, 12);
  });

  it('pointsNearRect keeps, in order, the points closer than the highway half width', () => {
    const points = [v(-4.002, 1), v(5, 2), v(-4, 1), v(14.001, 1), v(50, 50)];
    expect(pointsNearRect(points, { topLeft: v(0, 0), bottomRight: v(10, 4) })).toEqual([v(5, 2), v(-4, 1), v(14.001, 1)]);
  });
});

describe('Road', () => {
  it.each([
    ['along x', v(0, 100), v(200, 100), 6, v(0, 91), v(200, 109), 0],
    ['along y', v(50, 0), v(50, 80), 2, v(47, 0), v(53, 80), Math.PI / 2],
  ])('%s: rectangle and slab', (_, start, end, lanes, topLeft, bottomRight, angle) => {
    const road = new Road(start, end, lanes);
    expect(road.width).toBe(3 * lanes);
    expect(road.topLeft).toEqual(topLeft);
    expect(road.bottomRight).toEqual(bottomRight);

    const group = road.toObject3D();
    expect(group.children).toEqual([]);
    const [slab] = group.proxies;
    expect(slab.kind).toBe('box');
    expect(slab.material.customShader?.name).toBe('RoadMaterial');
    expect(slab.material.width).toBe(road.width);
    expect(slab.material.length).toBe(road.length);
    expect(slab.position.toArray()).toEqual([(start.x + end.x) / 2, -0.5, (start.y + end.y) / 2]);
    expect(slab.scale.toArray()).toEqual([road.length, 1, road.width]);
    expect(slab.rotation.y).toBeCloseTo(angle, 12);
  });
});

describe('CityBlock.biggestRoad', () => {
  it.each([
    ['no roads', [null, null, null, null], null],
    ['the widest', [2, 6, 4, null], 1],
    ['the first of the widest, in left, right, top, bottom order', [null, 4, 2, 4], 1],
  ])('%s', (_, laneCounts, expected) => {
    const block = new CityBlock(v(0, 0), v(100, 100), 2);
    const sides = laneCounts.map((lanes) => (lanes === null ? null : new Road(v(0, 0), v(1, 0), lanes)));
    [block.left, block.right, block.top, block.bottom] = sides;
    expect(block.biggestRoad()).toBe(expected === null ? null : sides[expected]);
  });
});

describe('layoutCity on small squares', () => {
  // With the root's 8 lanes and hx = 2 (first draw below 0.4), a side splits only when its half exceeds 62.
  it('does not split a side whose half equals its threshold', () => {
    scriptRandom([0, 0, 0.9, 0.9]);
    const result = layoutCity(124, 124, []);
    expect(result).toHaveLength(1);
    expect(result[0]).toBeInstanceOf(CityBlock);
  });

  it('splits across x when that side may split and its scaled draw is larger', () => {
    // Children of 141 × 160 with 6 lanes and hx = hy = 4 need halves above 84: both stay leaves.
    scriptRandom([0, 0, 0.5, 0.5, 0.99, 0.99, 0, 0, 0.99, 0.99, 0, 0]);
    const result = layoutCity(300, 160, []);
    expect(result.map((e) => e.constructor.name)).toEqual(['Road', 'CityBlock', 'CityBlock']);
    const [road, first, second] = result as [Road, CityBlock, CityBlock];
    expect([road.start, road.end, road.direction, road.lanes]).toEqual([v(150, 0), v(150, 160), v(0, 1), 6]);
    expect([first.topLeft, first.bottomRight, first.lanes]).toEqual([v(0, 0), v(141, 160), 6]);
    expect([second.topLeft, second.bottomRight, second.lanes]).toEqual([v(159, 0), v(300, 160), 6]);
    expect(first.getRoads()).toEqual([null, road, null, null]);
    expect(second.getRoads()).toEqual([road, null, null, null]);
  });

  it('runs the road along x when both sides may split and the scaled draws are equal', () => {
    scriptRandom([0, 0, 0.5, 0.5, 0.99, 0.99, 0, 0, 0.99, 0.99, 0, 0]);
    const result = layoutCity(200, 200, []);
    const [road, first, second] = result as [Road, CityBlock, CityBlock];
    expect(road.direction).toEqual(v(1, 0));
    expect([road.start, road.end]).toEqual([v(0, 100), v(200, 100)]);
    expect([first.topLeft, first.bottomRight]).toEqual([v(0, 0), v(200, 91)]);
    expect([second.topLeft, second.bottomRight]).toEqual([v(0, 109), v(200, 200)]);
    expect(first.getRoads()).toEqual([null, null, null, road]);
    expect(second.getRoads()).toEqual([null, null, road, null]);
  });

  it('keeps a block whole when only x may split and its draw is exactly 0', () => {
    scriptRandom([0, 0, 0, 0.7]);
    expect(layoutCity(200, 100, [])).toHaveLength(1);
  });

  it('hands each child the parent highway points near it, dropping those far outside the square', () => {
    const path = new CatmullRomCurve3([new Vector3(-60, 8, 80), new Vector3(360, 8, 80)], false, 'centripetal');
    scriptRandom([0, 0, 0.5, 0.5, 0.99, 0.99, 0, 0, 0.99, 0.99, 0, 0]);
    const [, first, second] = layoutCity(300, 160, [path]) as [Road, CityBlock, CityBlock];
    const xs = (block: CityBlock): number[] => block.highwayPoints.map((p) => p.x);
    expect(Math.min(...xs(first))).toBeGreaterThan(-4.001);
    expect(Math.max(...xs(first))).toBeLessThan(141 + 4.001);
    expect(Math.min(...xs(second))).toBeGreaterThan(159 - 4.001);
    expect(Math.max(...xs(second))).toBeLessThan(300 + 4.001);
    for (const p of [...first.highwayPoints, ...second.highwayPoints]) {
      expect(p.y).toBeCloseTo(80, 9);
      expect(p.bridgeHeight).toBeCloseTo(8, 9);
    }
  });
});

describe('layoutCity on the full city', () => {
  let result: LayoutEntry[];
  beforeAll(() => {
    const random = new SeededRandom();
    const spy = vi.spyOn(Math, 'random').mockImplementation(() => random.next());
    const paths = [buildHighway(2000, 2000, v(1, 0)).path, buildHighway(2000, 2000, v(0, 1)).path];
    result = layoutCity(2000, 2000, paths);
    spy.mockRestore();
  });

  it('gives the first road 6 lanes, the next two 4 and every later one 2', () => {
    const lanes = roads(result).map((road) => road.lanes);
    expect(lanes.length).toBeGreaterThan(100);
    expect(lanes.slice(0, 3)).toEqual([6, 4, 4]);
    expect(new Set(lanes.slice(3))).toEqual(new Set([2]));
  });

  it('leaves no block side at 35 or less', () => {
    for (const block of blocks(result)) {
      expect(Math.min(block.width, block.depth)).toBeGreaterThan(35);
    }
  });

  it('tiles the square with road and block rectangles that never overlap', () => {
    const rects = [...roads(result), ...blocks(result)].map((e) => [e.topLeft, e.bottomRight] as const);
    const area = rects.reduce((sum, [a, b]) => sum + (b.x - a.x) * (b.y - a.y), 0);
    expect(area).toBeCloseTo(2000 * 2000, 3);
    let overlaps = 0;
    for (let i = 0; i < rects.length; i++) {
      for (let j = i + 1; j < rects.length; j++) {
        const [a0, a1] = rects[i];
        const [b0, b1] = rects[j];
        const w = Math.min(a1.x, b1.x) - Math.max(a0.x, b0.x);
        const h = Math.min(a1.y, b1.y) - Math.max(a0.y, b0.y);
        if (w > 1e-9 && h > 1e-9) overlaps++;
      }
    }
    expect(overlaps).toBe(0);
  });
});

// A 100 × 100 block with a 2-lane road on its left and a 4-lane road on top:
// margin 4, 6 × 6 cells of 92/6; column 0 and row 0 face roads.
function sampleBlock(): CityBlock {
  const block = new CityBlock(v(0, 0), v(100, 100), 2);
  block.left = new Road(v(-3, 0), v(-3, 100), 2);
  block.top = new Road(v(0, -6), v(100, -6), 4);
  return block;
}
const cell = 92 / 6;
const cellCentre = (i: number, j: number): [number, number] => [4 + cell * i + cell / 2, 4 + cell * j + cell / 2];

const isBuilding = (node: ProxyObject): boolean => node.kind === 'box' && node.material.customShader === buildingMaterial;
const isBase = (node: ProxyObject): boolean => node.position.y === node.scale.y / 2;
const isLamp = (node: ProxyObject): boolean => node.kind === null && node.children.length === 2;

describe('CityBlock.getBuildings', () => {
  it.each([0.99, 0.6, 0.125])('follows the storey rule with every draw %s', (r) => {
    constantRandom(r);
    const bases = sampleBlock().getBuildings().filter(isBuilding).filter(isBase);
    expect(bases).toHaveLength(11);
    for (const building of bases) {
      const i = Math.round((building.position.x - 4 - cell / 2) / cell);
      const j = Math.round((building.position.z - 4 - cell / 2) / cell);
      const p = (i === 0 ? 2 : 0) + (j === 0 ? 4 : 0);
      // Half storeys round upwards: 2 · 2 · 0.125 = 0.5 makes one more storey.
      expect(building.scale.y).toBe(1 + 3 * (3 + Math.round(2 * p * r + 1e-12)));
      expect(building.material.color.r).toBeCloseTo(0.3 + 0.6 * r, 12);
    }
  });

  it('places buildings on road-side cells and a lamp in every other cell', () => {
    constantRandom(0.99);
    const nodes = sampleBlock().getBuildings();
    const buildings = nodes.filter(isBuilding);
    const lamps = nodes.filter(isLamp);
    expect(buildings).toHaveLength(11);
    expect(lamps).toHaveLength(25);
    const at = (node: ProxyObject): string => `${node.position.x.toFixed(6)},${node.position.z.toFixed(6)}`;
    const expectedBuildings = new Set<string>();
    for (let k = 0; k < 6; k++) {
      for (const [i, j] of [[0, k], [k, 0]]) {
        const [x, z] = cellCentre(i, j);
        expectedBuildings.add(`${x.toFixed(6)},${z.toFixed(6)}`);
      }
    }
    expect(new Set(buildings.map(at))).toEqual(expectedBuildings);
    for (const building of buildings) expect([building.scale.x, building.scale.z]).toEqual([cell, cell]);
    for (const lamp of lamps) expect([lamp.position.y, lamp.scale.x]).toEqual([0, 1]);
  });

  it('merges corner buildings towards the inside, taking over buildings and empty cells alike', () => {
    constantRandom(0);
    const nodes = sampleBlock().getBuildings();
    const bases = nodes.filter(isBuilding).filter(isBase);
    // Three corners hold buildings; each takes its three inside neighbours.
    expect(bases).toHaveLength(11 - 4);
    expect(nodes.filter(isLamp)).toHaveLength(36 - 11 - 5);
    const merged = (i: number, j: number, di: number, dj: number): ProxyObject | undefined => {
      const [x, z] = cellCentre(i, j);
      return bases.find(
        (b) => Math.abs(b.position.x - (x + (di * cell) / 2)) < 1e-9 && Math.abs(b.position.z - (z + (dj * cell) / 2)) < 1e-9,
      );
    };
    for (const [i, j, di, dj] of [
      [0, 0, 1, 1],
      [0, 5, 1, -1],
      [5, 0, -1, 1],
    ]) {
      const building = merged(i, j, di, dj);
      expect(building, `corner ${i},${j}`).toBeDefined();
      expect([building?.scale.x, building?.scale.z]).toEqual([2 * cell, 2 * cell]);
    }
  });

  it('visits the corners of a single column twice; the second merge resets the plan size', () => {
    constantRandom(0);
    // 20 wide with a 2-lane road on the left: margin 2, one column of 16, six rows of 16.
    const block = new CityBlock(v(0, 0), v(20, 100), 2);
    block.left = new Road(v(-3, 0), v(-3, 100), 2);
    const bases = block.getBuildings().filter(isBuilding).filter(isBase);
    expect(bases.map((b) => b.position.z)).toEqual([10 + 4, 42, 58, 90 - 4]);
    for (const building of bases) expect([building.scale.x, building.scale.z]).toEqual([16, 16]);
  });

  it('reserves road-side cells near a highway but still gives other cells under it a lamp', () => {
    constantRandom(0.99);
    const block = sampleBlock();
    // A highway along y = 50 across the whole block.
    block.highwayPoints = Array.from({ length: 51 }, (_, k) => ({ x: 2 * k, y: 50, bridgeHeight: 8 }));
    const nodes = block.getBuildings();
    const rowsOf = (list: ProxyObject[], x: number): number[] =>
      list.filter((n) => Math.abs(n.position.x - x) < 1e-9).map((n) => Math.round((n.position.z - 4 - cell / 2) / cell));
    const [firstColumn] = cellCentre(0, 0);
    const [secondColumn] = cellCentre(1, 0);
    // Road-side cells closer than 4.001 + 92/6 to the highway: rows 2 and 3 of column 0.
    expect(rowsOf(nodes.filter(isBuilding), firstColumn)).toEqual([0, 1, 4, 5]);
    expect(rowsOf(nodes.filter(isLamp), firstColumn)).toEqual([]);
    expect(rowsOf(nodes.filter(isLamp), secondColumn)).toEqual([1, 2, 3, 4, 5]);
  });

  it('draws a tall top with its mast, mast lamp and corner lamps in the documented order', () => {
    // 30 × 30 with a 6-lane road on the left: margin 6, a single 18 × 18 cell with p = 6.
    const block = new CityBlock(v(0, 0), v(30, 30), 6);
    block.left = new Road(v(-9, 0), v(-9, 30), 6);
    const id = [0, 0, 0, 0]; // three.js draws four values per object id
    const lampIds = Array<number>(4 * 5).fill(0); // root, pole, bulb, light and its shadow camera
    const left = scriptRandom([
      ...id, 0.5, 0.99, // base building: grey 0.6, q = round(11.88) = 12, height 46
      0.99, 0.99, 0.99, 0.99, // four corner visits of the one cell, no merge
      0.25, ...id, 0.8, 0.6, // roof test passes; the top is 0.9 × 0.8 wide
      0.9, ...lampIds, ...id, // mast: the red lamp, then the mast
      ...lampIds, ...lampIds, ...lampIds, ...lampIds, // corner lamps
    ]);
    const [top, mastLamp, mast, ...rest] = block.getBuildings();
    const cornerLamps = rest.slice(0, 4);
    const [base] = rest.slice(4);
    expect(rest).toHaveLength(5);
    expect(left()).toBe(0);

    expect(base.scale.toArray()).toEqual([18, 46, 18]);
    expect(base.material.color.r).toBeCloseTo(0.6, 12);
    expect(top.material.color.equals(base.material.color)).toBe(true);
    expect(top.position.toArray()).toEqual([15, 46 + 46 / 4, 15]);
    expect(top.scale.x).toBeCloseTo(18 * 0.9, 12);
    expect(top.scale.y).toBe(23);
    expect(top.scale.z).toBeCloseTo(18 * 0.8, 12);
    // The top's roof is at 69.
    expect(mast.position.toArray()).toEqual([15, 69 + 46 / 8, 15]);
    expect(mast.scale.toArray()).toEqual([0.5, 46 / 4, 0.5]);
    expect(mast.material.color.getHex()).toBe(0xaaaaaa);
    expect(mastLamp.position.toArray()).toEqual([15, 69 + 46 / 4, 15]);
    expect(mastLamp.scale.x).toBe(1);
    const hx = 0.9 * ((18 * 0.9) / 2);
    const hz = 0.9 * ((18 * 0.8) / 2);
    cornerLamps.forEach((lamp, k) => {
      const [sx, sz] = [[-1, 1], [-1, -1], [1, 1], [1, -1]][k];
      expect(lamp.position.x).toBeCloseTo(15 + sx * hx, 12);
      expect(lamp.position.y).toBe(69);
      expect(lamp.position.z).toBeCloseTo(15 + sz * hz, 12);
      expect(lamp.scale.x).toBe(0.5);
    });
  });
});

describe('CityBlock.getSideWalkProps', () => {
  it('lines each road side with half-scale lamps from corner to corner, inset by 1', () => {
    constantRandom(0.7);
    const block = new CityBlock(v(0, 0), v(100, 50), 2);
    block.top = new Road(v(0, -3), v(100, -3), 2);
    block.right = new Road(v(103, 0), v(103, 50), 2);
    const lamps = block.getSideWalkProps();
    // Top edge 98 long: 10 lamps; right edge 48 long: 5 lamps; the shared corner gets two.
    expect(lamps).toHaveLength(15);
    const expected = [
      ...Array.from({ length: 10 }, (_, k) => [1 + (98 * k) / 9, 1]),
      ...Array.from({ length: 5 }, (_, k) => [99, 1 + (48 * k) / 4]),
    ];
    lamps.forEach((lamp, k) => {
      expect(lamp.position.x).toBeCloseTo(expected[k][0], 9);
      expect(lamp.position.z).toBeCloseTo(expected[k][1], 9);
    });
    for (const lamp of lamps) expect([lamp.position.y, lamp.scale.x, lamp.scale.y, lamp.scale.z]).toEqual([0, 0.5, 0.5, 0.5]);
  });
});
