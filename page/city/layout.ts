// Subdivision of the city square into roads and blocks, and what each block
// holds: its paving, buildings with roof structures, and lamps.
import { Vector2, type CatmullRomCurve3 } from 'three';
import { cellSize, highwayHalfWidth, laneWidth, marginPerLane, propSpacing, storeyHeight } from './cityConstants';
import { makePillars, sampleHighway, type HighwayPoint } from './highway';
import { rectDistance, type PlanPoint } from './planRect';
import { makeBoxProxy, makeCylinderProxy, makeRedLamp, makeStreetLamp, PropGroup, type ProxyObject } from './props';
import { buildingMaterial, gridMaterial, roadMaterial } from './surfaceMaterials';

export { rectDistance };

/** Lane count of the whole city before its first split. */
export const rootLanes = 8;
const mastColor = 0xaaaaaa;

export class Road {
  readonly height = 0;
  readonly thickness = 1;
  readonly start: Vector2;
  readonly end: Vector2;
  readonly topLeft: Vector2;
  readonly bottomRight: Vector2;
  readonly width: number;
  readonly direction: Vector2;
  readonly lanes: number;
  readonly length: number;

  constructor(start: Vector2, end: Vector2, lanes: number) {
    this.start = start;
    this.end = end;
    this.width = lanes * laneWidth;
    this.direction = end.clone().sub(start).normalize();
    const across = new Vector2(this.direction.y, this.direction.x).multiplyScalar(this.width / 2);
    this.topLeft = start.clone().sub(across);
    this.bottomRight = end.clone().add(across);
    this.lanes = lanes;
    this.length = start.distanceTo(end);
  }

  /** The road slab: a box whose own x runs along the road, its top at the road surface. */
  toObject3D(): PropGroup {
    const group = new PropGroup();
    const slab = makeBoxProxy();
    slab.material.customShader = roadMaterial;
    slab.material.width = this.width;
    slab.material.length = this.length;
    const middle = this.start.clone().add(this.end).multiplyScalar(0.5);
    slab.position.set(middle.x, this.height - this.thickness / 2, middle.y);
    slab.scale.set(this.length, this.thickness, this.width);
    slab.rotation.y = Math.atan2(this.direction.y, this.direction.x);
    group.addProxy(slab);
    return group;
  }
}

interface Building {
  proxy: ProxyObject;
  roofHeight: number;
}

type Cell = 'empty' | 'reserved' | Building | { lamp: ProxyObject };

function isBuilding(cell: Cell): cell is Building {
  return typeof cell === 'object' && 'roofHeight' in cell;
}

function lanesOf(road: Road | null): number {
  return road === null ? 0 : road.lanes;
}

// Corner merge visits its neighbours in this order.
const neighbours: readonly [number, number][] = [
  [-1, -1],
  [-1, 0],
  [-1, 1],
  [0, -1],
  [0, 1],
  [1, -1],
  [1, 0],
  [1, 1],
];

// Corner lamps on a roof, as signs of the half extents along x and plan y.
const roofCorners: readonly [number, number][] = [
  [-1, 1],
  [-1, -1],
  [1, 1],
  [1, -1],
];

export class CityBlock {
  readonly topLeft: Vector2;
  readonly bottomRight: Vector2;
  left: Road | null = null;
  right: Road | null = null;
  top: Road | null = null;
  bottom: Road | null = null;
  readonly lanes: number;
  highwayPoints: HighwayPoint[] = [];

  constructor(topLeft: Vector2, bottomRight: Vector2, lanes: number) {
    this.topLeft = topLeft;
    this.bottomRight = bottomRight;
    this.lanes = lanes;
  }

  get width(): number {
    return this.bottomRight.x - this.topLeft.x;
  }

  get depth(): number {
    return this.bottomRight.y - this.topLeft.y;
  }

  getRoads(): (Road | null)[] {
    return [this.left, this.right, this.top, this.bottom];
  }

  /** The bordering road with the most lanes; the first in side order on a tie. */
  biggestRoad(): Road | null {
    let biggest: Road | null = null;
    for (const road of this.getRoads()) {
      if (road !== null && (biggest === null || road.lanes > biggest.lanes)) biggest = road;
    }
    return biggest;
  }

  /** Ground slab, buildings and lamps; the slab's top is a quarter unit above the roads. */
  toObject3D(): PropGroup {
    const group = new PropGroup();
    const ground = makeBoxProxy();
    ground.material.customShader = gridMaterial;
    ground.position.set((this.topLeft.x + this.bottomRight.x) / 2, 0, (this.topLeft.y + this.bottomRight.y) / 2);
    ground.scale.set(this.width, 0.5, this.depth);
    group.addProxy(ground);
    for (const proxy of this.getBuildings()) group.addProxy(proxy);
    for (const proxy of this.getSideWalkProps()) group.addProxy(proxy);
    return group;
  }

  getBuildings(): ProxyObject[] {
    const e = marginPerLane * lanesOf(this.biggestRoad());
    const usableWidth = this.width - 2 * e;
    const usableDepth = this.depth - 2 * e;
    const n = Math.floor(usableWidth / cellSize);
    const r = Math.floor(usableDepth / cellSize);
    const o = usableWidth / n;
    const l = usableDepth / r;
    const centre = (i: number, j: number): PlanPoint => ({
      x: this.topLeft.x + e + o * i + o / 2,
      y: this.topLeft.y + e + l * j + l / 2,
    });
    const cells: Cell[][] = Array.from({ length: n }, () => Array.from({ length: r }, (): Cell => 'empty'));

    // Base buildings along the road sides, keeping clear of the highways.
    let hmax = 0;
    const clearance = highwayHalfWidth + Math.max(o, l);
    for (let i = 0; i < n; i++) {
      for (let j = 0; j < r; j++) {
        const p =
          (i === 0 ? lanesOf(this.left) : i === n - 1 ? lanesOf(this.right) : 0) +
          (j === 0 ? lanesOf(this.top) : j === r - 1 ? lanesOf(this.bottom) : 0);
        hmax = Math.max(hmax, p);
        if (p === 0) continue;
        const c = centre(i, j);
        if (this.highwayPoints.some((q) => Math.hypot(q.x - c.x, q.y - c.y) < clearance)) {
          cells[i][j] = 'reserved';
          continue;
        }
        const proxy = makeBoxProxy();
        proxy.material.customShader = buildingMaterial;
        proxy.material.color.setScalar(0.3 + 0.6 * Math.random());
        const g = 1 + storeyHeight * (3 + Math.round(2 * p * Math.random()));
        proxy.position.set(c.x, g / 2, c.y);
        proxy.scale.set(o, g, l);
        cells[i][j] = { proxy, roofHeight: g };
      }
    }

    // Corner buildings may take over their neighbours towards the inside of the grid.
    for (const i of [0, n - 1]) {
      for (const j of [0, r - 1]) {
        const cell = cells[i][j];
        if (!isBuilding(cell)) continue;
        if (Math.random() > hmax * 0.01) continue;
        let offsetX = 0;
        let offsetY = 0;
        let spanX = 1;
        let spanY = 1;
        for (const [di, dj] of neighbours) {
          const ni = i + di;
          const nj = j + dj;
          if (ni < 0 || ni >= n || nj < 0 || nj >= r || cells[ni][nj] === 'reserved') continue;
          cells[ni][nj] = 'reserved';
          offsetX += (di * o) / 2;
          offsetY += (dj * l) / 2;
          spanX = Math.min(2, spanX + Math.abs(di));
          spanY = Math.min(2, spanY + Math.abs(dj));
        }
        cell.proxy.position.x += offsetX / 2;
        cell.proxy.position.z += offsetY / 2;
        cell.proxy.scale.x = spanX * o;
        cell.proxy.scale.z = spanY * l;
      }
    }

    // Roof tops, masts with a red lamp on the tallest, red corner lamps on tall ones.
    const tops: ProxyObject[] = [];
    for (let i = 0; i < n; i++) {
      for (let j = 0; j < r; j++) {
        const cell = cells[i][j];
        if (!isBuilding(cell)) continue;
        if (Math.random() > 0.5) continue;
        const base = cell.proxy;
        const h = base.scale.y;
        const top = makeBoxProxy();
        top.material.customShader = buildingMaterial;
        top.material.color.copy(base.material.color);
        const topWidth = base.scale.x * (0.5 + 0.5 * Math.random());
        const topDepth = base.scale.z * (0.5 + 0.5 * Math.random());
        top.position.set(base.position.x, cell.roofHeight + h / 4, base.position.z);
        top.scale.set(topWidth, h / 2, topDepth);
        const topRoof = h / 2 + cell.roofHeight;
        tops.push(top);

        if (Math.random() > 0.5 && topRoof > 15 * storeyHeight) {
          const lamp = makeRedLamp();
          lamp.position.set(top.position.x, topRoof + h / 4, top.position.z);
          const mast = makeCylinderProxy();
          mast.material.color.set(mastColor);
          mast.position.set(top.position.x, topRoof + h / 8, top.position.z);
          mast.scale.set(0.5, h / 4, 0.5);
          tops.push(lamp, mast);
        }
        if (topRoof > 10 * storeyHeight) {
          for (const [sx, sz] of roofCorners) {
            const lamp = makeRedLamp();
            lamp.scale.setScalar(0.5);
            lamp.position.set(
              top.position.x + sx * 0.9 * (topWidth / 2),
              topRoof,
              top.position.z + sz * 0.9 * (topDepth / 2),
            );
            tops.push(lamp);
          }
        }
      }
    }

    // Street lamps in the cells left empty.
    for (let i = 0; i < n; i++) {
      for (let j = 0; j < r; j++) {
        if (cells[i][j] !== 'empty') continue;
        const lamp = makeStreetLamp();
        const c = centre(i, j);
        lamp.position.set(c.x, 0, c.y);
        cells[i][j] = { lamp };
      }
    }

    const pillars = makePillars(this.highwayPoints, this.topLeft, this.bottomRight, e);

    const contents: ProxyObject[] = [];
    for (const column of cells) {
      for (const cell of column) {
        if (isBuilding(cell)) contents.push(cell.proxy);
        else if (typeof cell === 'object') contents.push(cell.lamp);
      }
    }
    return [...tops, ...contents, ...pillars];
  }

  /** Half-scale lamps along the road sides, inset 1 from the block's corners. */
  getSideWalkProps(): ProxyObject[] {
    const a = new Vector2(this.topLeft.x + 1, this.topLeft.y + 1);
    const b = new Vector2(this.bottomRight.x - 1, this.topLeft.y + 1);
    const c = new Vector2(this.bottomRight.x - 1, this.bottomRight.y - 1);
    const d = new Vector2(this.topLeft.x + 1, this.bottomRight.y - 1);
    const edges: [Road | null, Vector2, Vector2][] = [
      [this.top, a, b],
      [this.right, b, c],
      [this.bottom, c, d],
      [this.left, d, a],
    ];
    const lamps: ProxyObject[] = [];
    for (const [road, from, to] of edges) {
      if (road === null) continue;
      const gaps = Math.floor(from.distanceTo(to) / propSpacing);
      for (let k = 0; k <= gaps; k++) {
        const at = from.clone().lerp(to, k / gaps);
        const lamp = makeStreetLamp();
        lamp.scale.setScalar(0.5);
        lamp.position.set(at.x, 0, at.y);
        lamps.push(lamp);
      }
    }
    return lamps;
  }
}

/** The points, in order, closer than the highway half width to the rectangle (or inside it). */
export function pointsNearRect<P extends PlanPoint>(
  points: readonly P[],
  rect: { topLeft: PlanPoint; bottomRight: PlanPoint },
): P[] {
  return points.filter((p) => rectDistance(rect.topLeft, rect.bottomRight, p) < highwayHalfWidth);
}

export type LayoutEntry = Road | CityBlock;

/**
 * Splits the square breadth first at the middle of blocks into roads and leaf
 * blocks. Chance picks each split's direction and how small blocks may get.
 */
export function layoutCity(width: number, height: number, highwayPaths: readonly CatmullRomCurve3[]): LayoutEntry[] {
  const root = new CityBlock(new Vector2(0, 0), new Vector2(width, height), rootLanes);
  root.highwayPoints = highwayPaths.flatMap((path) => pointsNearRect(sampleHighway(path), root));

  const queue: CityBlock[] = [root];
  const result: LayoutEntry[] = [];
  for (let head = 0; head < queue.length; head++) {
    const block = queue[head];
    const w = block.width;
    const d = block.depth;
    const lanes = block.lanes;
    const hx = 2 + Math.floor(2.5 * Math.random());
    const hy = 2 + Math.floor(2.5 * Math.random());
    const needX = cellSize * hx + laneWidth * lanes + marginPerLane * lanes;
    const needY = cellSize * hy + laneWidth * lanes + marginPerLane * lanes;
    const roadLanes = Math.max(2, lanes - 2);
    const halfRoad = (laneWidth * roadLanes) / 2;
    const canX = w / 2 > needX;
    const canY = d / 2 > needY;
    const r3 = Math.random();
    const r4 = Math.random();
    const cx = canX ? r3 * w : 0;
    const cy = canY ? r4 * d : 0;

    let children: [CityBlock, CityBlock];
    if (cx > cy && canX) {
      const m = block.topLeft.x + w / 2;
      const road = new Road(new Vector2(m, block.topLeft.y), new Vector2(m, block.bottomRight.y), roadLanes);
      result.push(road);
      const first = new CityBlock(block.topLeft.clone(), new Vector2(m - halfRoad, block.bottomRight.y), roadLanes);
      const second = new CityBlock(new Vector2(m + halfRoad, block.topLeft.y), block.bottomRight.clone(), roadLanes);
      first.left = block.left;
      first.top = block.top;
      first.bottom = block.bottom;
      first.right = road;
      second.right = block.right;
      second.top = block.top;
      second.bottom = block.bottom;
      second.left = road;
      children = [first, second];
    } else if (canY) {
      const m = block.topLeft.y + d / 2;
      const road = new Road(new Vector2(block.topLeft.x, m), new Vector2(block.bottomRight.x, m), roadLanes);
      result.push(road);
      const first = new CityBlock(block.topLeft.clone(), new Vector2(block.bottomRight.x, m - halfRoad), roadLanes);
      const second = new CityBlock(new Vector2(block.topLeft.x, m + halfRoad), block.bottomRight.clone(), roadLanes);
      for (const child of [first, second]) {
        child.left = block.left;
        child.right = block.right;
      }
      first.top = block.top;
      first.bottom = road;
      second.top = road;
      second.bottom = block.bottom;
      children = [first, second];
    } else {
      result.push(block);
      continue;
    }
    for (const child of children) {
      child.highwayPoints = pointsNearRect(block.highwayPoints, child);
      queue.push(child);
    }
  }
  return result;
}
