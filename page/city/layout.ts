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

/** A block's usable area as columns (along x) and rows (along plan y) of equal cells. */
interface CellGrid {
  readonly columns: number;
  readonly rows: number;
  readonly cellWidth: number;
  readonly cellDepth: number;
  /** Kept free between the block's edge and its cells. */
  readonly margin: number;
  /** cells[column][row] */
  readonly cells: Cell[][];
  centre(column: number, row: number): PlanPoint;
}

/**
 * `columns` lists of `rows` empty cells. Filled lists, not Array.from over a
 * length: a block is laid out once, before the engine would have optimised
 * that generic path, and the city has tens of thousands of cells.
 */
function emptyCells(columns: number, rows: number): Cell[][] {
  const cells: Cell[][] = [];
  for (let column = 0; column < columns; column++) cells.push(new Array<Cell>(rows).fill('empty'));
  return cells;
}

/** Roof tops on half the buildings, masts with a red lamp on the tallest, red corner lamps on tall ones. */
function roofStructures(grid: CellGrid): ProxyObject[] {
  const structures: ProxyObject[] = [];
  for (let column = 0; column < grid.columns; column++) {
    for (let row = 0; row < grid.rows; row++) {
      const cell = grid.cells[column][row];
      if (!isBuilding(cell)) continue;
      if (Math.random() > 0.5) continue;
      const base = cell.proxy;
      const baseHeight = base.scale.y;
      const top = makeBoxProxy();
      top.material.customShader = buildingMaterial;
      top.material.color.copy(base.material.color);
      const topWidth = base.scale.x * (0.5 + 0.5 * Math.random());
      const topDepth = base.scale.z * (0.5 + 0.5 * Math.random());
      top.position.set(base.position.x, cell.roofHeight + baseHeight / 4, base.position.z);
      top.scale.set(topWidth, baseHeight / 2, topDepth);
      const topRoof = baseHeight / 2 + cell.roofHeight;
      structures.push(top);

      if (Math.random() > 0.5 && topRoof > 15 * storeyHeight) {
        const lamp = makeRedLamp();
        lamp.position.set(top.position.x, topRoof + baseHeight / 4, top.position.z);
        const mast = makeCylinderProxy();
        mast.material.color.set(mastColor);
        mast.position.set(top.position.x, topRoof + baseHeight / 8, top.position.z);
        mast.scale.set(0.5, baseHeight / 4, 0.5);
        structures.push(lamp, mast);
      }
      if (topRoof > 10 * storeyHeight) {
        for (const [signX, signZ] of roofCorners) {
          const lamp = makeRedLamp();
          lamp.scale.setScalar(0.5);
          lamp.position.set(
            top.position.x + signX * 0.9 * (topWidth / 2),
            topRoof,
            top.position.z + signZ * 0.9 * (topDepth / 2),
          );
          structures.push(lamp);
        }
      }
    }
  }
  return structures;
}

/** Street lamps in the cells left empty. */
function placeStreetLamps(grid: CellGrid): void {
  for (let column = 0; column < grid.columns; column++) {
    for (let row = 0; row < grid.rows; row++) {
      if (grid.cells[column][row] !== 'empty') continue;
      const lamp = makeStreetLamp();
      const centre = grid.centre(column, row);
      lamp.position.set(centre.x, 0, centre.y);
      grid.cells[column][row] = { lamp };
    }
  }
}

/** The buildings and lamps of the cells, column by column. */
function cellContents(grid: CellGrid): ProxyObject[] {
  const contents: ProxyObject[] = [];
  for (const column of grid.cells) {
    for (const cell of column) {
      if (isBuilding(cell)) contents.push(cell.proxy);
      else if (typeof cell === 'object') contents.push(cell.lamp);
    }
  }
  return contents;
}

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

  /**
   * The block's contents on its grid of cells: roof structures first, then
   * the buildings and street lamps cell by cell, then the highway pillars.
   */
  getBuildings(): ProxyObject[] {
    const grid = this.cellGrid();
    const mostFrontLanes = this.placeBaseBuildings(grid);
    this.mergeCornerBuildings(grid, mostFrontLanes);
    const roofs = roofStructures(grid);
    placeStreetLamps(grid);
    const pillars = makePillars(this.highwayPoints, this.topLeft, this.bottomRight, grid.margin);
    return [...roofs, ...cellContents(grid), ...pillars];
  }

  /** The area inside the margin of the widest road, split into whole cells about a cell size across. */
  private cellGrid(): CellGrid {
    const margin = marginPerLane * lanesOf(this.biggestRoad());
    const usableWidth = this.width - 2 * margin;
    const usableDepth = this.depth - 2 * margin;
    const columns = Math.floor(usableWidth / cellSize);
    const rows = Math.floor(usableDepth / cellSize);
    const cellWidth = usableWidth / columns;
    const cellDepth = usableDepth / rows;
    const left = this.topLeft.x + margin;
    const top = this.topLeft.y + margin;
    return {
      columns,
      rows,
      cellWidth,
      cellDepth,
      margin,
      cells: emptyCells(columns, rows),
      centre: (column, row) => ({
        x: left + cellWidth * column + cellWidth / 2,
        y: top + cellDepth * row + cellDepth / 2,
      }),
    };
  }

  /** Lanes of the roads a cell faces: the side roads for the outer columns and rows, added up. */
  private frontLanes(grid: CellGrid, column: number, row: number): number {
    return (
      (column === 0 ? lanesOf(this.left) : column === grid.columns - 1 ? lanesOf(this.right) : 0) +
      (row === 0 ? lanesOf(this.top) : row === grid.rows - 1 ? lanesOf(this.bottom) : 0)
    );
  }

  /**
   * Base buildings along the road sides, keeping clear of the highways; the
   * more lanes a cell faces, the taller it may be. Returns the most lanes any
   * cell faces.
   */
  private placeBaseBuildings(grid: CellGrid): number {
    let mostFrontLanes = 0;
    const clearance = highwayHalfWidth + Math.max(grid.cellWidth, grid.cellDepth);
    for (let column = 0; column < grid.columns; column++) {
      for (let row = 0; row < grid.rows; row++) {
        const lanes = this.frontLanes(grid, column, row);
        mostFrontLanes = Math.max(mostFrontLanes, lanes);
        if (lanes === 0) continue;
        const centre = grid.centre(column, row);
        if (this.highwayPoints.some((point) => Math.hypot(point.x - centre.x, point.y - centre.y) < clearance)) {
          grid.cells[column][row] = 'reserved';
          continue;
        }
        const proxy = makeBoxProxy();
        proxy.material.customShader = buildingMaterial;
        proxy.material.color.setScalar(0.3 + 0.6 * Math.random());
        const height = 1 + storeyHeight * (3 + Math.round(2 * lanes * Math.random()));
        proxy.position.set(centre.x, height / 2, centre.y);
        proxy.scale.set(grid.cellWidth, height, grid.cellDepth);
        grid.cells[column][row] = { proxy, roofHeight: height };
      }
    }
    return mostFrontLanes;
  }

  /**
   * Corner buildings may take over their neighbours towards the inside of the
   * grid, more likely the more lanes the block faces. A grid one cell wide
   * visits its corner twice.
   */
  private mergeCornerBuildings(grid: CellGrid, mostFrontLanes: number): void {
    for (const column of [0, grid.columns - 1]) {
      for (const row of [0, grid.rows - 1]) {
        const cell = grid.cells[column][row];
        if (!isBuilding(cell)) continue;
        if (Math.random() > mostFrontLanes * 0.01) continue;
        let offsetX = 0;
        let offsetY = 0;
        let spanX = 1;
        let spanY = 1;
        for (const [stepX, stepY] of neighbours) {
          const neighbourColumn = column + stepX;
          const neighbourRow = row + stepY;
          const outside =
            neighbourColumn < 0 || neighbourColumn >= grid.columns || neighbourRow < 0 || neighbourRow >= grid.rows;
          if (outside || grid.cells[neighbourColumn][neighbourRow] === 'reserved') continue;
          grid.cells[neighbourColumn][neighbourRow] = 'reserved';
          offsetX += (stepX * grid.cellWidth) / 2;
          offsetY += (stepY * grid.cellDepth) / 2;
          spanX = Math.min(2, spanX + Math.abs(stepX));
          spanY = Math.min(2, spanY + Math.abs(stepY));
        }
        cell.proxy.position.x += offsetX / 2;
        cell.proxy.position.z += offsetY / 2;
        cell.proxy.scale.x = spanX * grid.cellWidth;
        cell.proxy.scale.z = spanY * grid.cellDepth;
      }
    }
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
        // Vector2.lerp's arithmetic, without a vector per lamp.
        const alpha = k / gaps;
        const lamp = makeStreetLamp();
        lamp.scale.setScalar(0.5);
        lamp.position.set(from.x + (to.x - from.x) * alpha, 0, from.y + (to.y - from.y) * alpha);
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
    const blockWidth = block.width;
    const blockDepth = block.depth;
    const lanes = block.lanes;
    // Each half must hold two to four cells besides the road and its margin.
    const cellsAcrossX = 2 + Math.floor(2.5 * Math.random());
    const cellsAcrossY = 2 + Math.floor(2.5 * Math.random());
    const halfNeededX = cellSize * cellsAcrossX + laneWidth * lanes + marginPerLane * lanes;
    const halfNeededY = cellSize * cellsAcrossY + laneWidth * lanes + marginPerLane * lanes;
    const roadLanes = Math.max(2, lanes - 2);
    const halfRoad = (laneWidth * roadLanes) / 2;
    const canSplitX = blockWidth / 2 > halfNeededX;
    const canSplitY = blockDepth / 2 > halfNeededY;
    // The larger of two draws, each weighted by its side, picks the direction.
    const drawX = Math.random();
    const drawY = Math.random();
    const weightX = canSplitX ? drawX * blockWidth : 0;
    const weightY = canSplitY ? drawY * blockDepth : 0;

    let children: [CityBlock, CityBlock];
    if (weightX > weightY && canSplitX) {
      const middle = block.topLeft.x + blockWidth / 2;
      const road = new Road(new Vector2(middle, block.topLeft.y), new Vector2(middle, block.bottomRight.y), roadLanes);
      result.push(road);
      const first = new CityBlock(block.topLeft.clone(), new Vector2(middle - halfRoad, block.bottomRight.y), roadLanes);
      const second = new CityBlock(new Vector2(middle + halfRoad, block.topLeft.y), block.bottomRight.clone(), roadLanes);
      first.left = block.left;
      first.top = block.top;
      first.bottom = block.bottom;
      first.right = road;
      second.right = block.right;
      second.top = block.top;
      second.bottom = block.bottom;
      second.left = road;
      children = [first, second];
    } else if (canSplitY) {
      const middle = block.topLeft.y + blockDepth / 2;
      const road = new Road(new Vector2(block.topLeft.x, middle), new Vector2(block.bottomRight.x, middle), roadLanes);
      result.push(road);
      const first = new CityBlock(block.topLeft.clone(), new Vector2(block.bottomRight.x, middle - halfRoad), roadLanes);
      const second = new CityBlock(new Vector2(block.topLeft.x, middle + halfRoad), block.bottomRight.clone(), roadLanes);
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
