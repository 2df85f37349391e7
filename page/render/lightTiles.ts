// Which point lights can reach which part of the screen. Each frame the light
// sets' instances are culled against the camera's frustum; every kept light
// is entered in the list of each screen tile that its footprint may touch.
// The light-volume pass then shades each pixel once over its tile's list.
import { Matrix4, type InstancedMesh, type PerspectiveCamera } from 'three';
import type { InstanceCulling } from './instanceCulling';
import { sphereScreenRect, type PixelRect } from './lightFootprint';

/** Pixels per side of a screen tile (a power of two). */
export const LIGHT_TILE_SIZE = 8;
/** Texels per row of the light and entry textures (a power of two: shaders split indices with shifts). */
export const LIGHT_TEXTURE_WIDTH = 4096;
/** Floats per kept light: world centre, radius; radiant colour (colour × intensity), flickerIntensity. */
export const LIGHT_RECORD = 8;

export class LightTiles {
  readonly tilesX: number;
  readonly tilesY: number;
  /** Kept lights, LIGHT_RECORD floats each, in set and instance order; sized to whole texture rows. */
  lights: Float32Array<ArrayBuffer> = new Float32Array(0);
  lightCount = 0;
  /**
   * Per entry two floats: the index of its light and the index of its tile;
   * tile t's entries are [offset, offset + count) of `tileRanges`. Whole
   * texture rows.
   */
  entries: Float32Array<ArrayBuffer> = new Float32Array(0);
  entryCount = 0;
  /** Per tile (row by row from the bottom): offset and count of its entries. */
  readonly tileRanges: Float32Array<ArrayBuffer>;
  readonly #counts: Uint32Array;
  // Scratch of one set: world centres, radii, kept indices.
  #centres = new Float32Array(0);
  #radii = new Float32Array(0);
  #visible = new Uint32Array(0);
  // The (tile, light) pairs found, in light order, before they are sorted by tile.
  #pairTiles = new Uint32Array(0);
  #pairLights = new Uint32Array(0);
  // Per tile: unit direction of its centre ray (view space); cosine and sine
  // of the widest angle of a tile around its centre ray; the projection they
  // were made for.
  readonly #tileRays: Float64Array;
  #tileCos = 1;
  #tileSin = 0;
  readonly #projection = new Matrix4().set(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  readonly #rect: PixelRect = { x0: 0, y0: 0, x1: 0, y1: 0 };

  /** For a width × height screen. */
  constructor(
    readonly width: number,
    readonly height: number,
  ) {
    this.tilesX = Math.ceil(width / LIGHT_TILE_SIZE);
    this.tilesY = Math.ceil(height / LIGHT_TILE_SIZE);
    this.tileRanges = new Float32Array(2 * this.tilesX * this.tilesY);
    this.#counts = new Uint32Array(this.tilesX * this.tilesY);
    this.#tileRays = new Float64Array(3 * this.tilesX * this.tilesY);
  }

  /**
   * Culls the lights of the sets against `culling`'s frustum (the camera's)
   * and lists each kept light in the tiles that its footprint may touch, in
   * set and instance order. A light's sphere has the instance's translation
   * as centre and its largest scale as radius, both in world space. The
   * camera's matrices must be current.
   */
  build(sets: readonly InstancedMesh[], camera: PerspectiveCamera, culling: InstanceCulling): void {
    this.#reserveLights(sets.reduce((sum, set) => sum + set.count, 0));
    this.#updateTileRays(camera.projectionMatrix);
    this.#counts.fill(0);
    const v = camera.matrixWorldInverse.elements;
    let kept = 0;
    let pairs = 0;
    for (const set of sets) {
      this.#worldSpheres(set);
      const visible = culling.cull(this.#centres, this.#radii, set.count, this.#visible);
      const color = lightArray(set, 'color');
      const intensity = lightArray(set, 'intensity');
      const flicker = lightArray(set, 'flickerIntensity');
      for (let j = 0; j < visible; j++) {
        const i = this.#visible[j];
        const x = this.#centres[3 * i];
        const y = this.#centres[3 * i + 1];
        const z = this.#centres[3 * i + 2];
        const radius = this.#radii[i];
        const before = pairs;
        pairs = this.#listTiles(
          kept,
          v[0] * x + v[4] * y + v[8] * z + v[12],
          v[1] * x + v[5] * y + v[9] * z + v[13],
          v[2] * x + v[6] * y + v[10] * z + v[14],
          radius,
          camera,
          pairs,
        );
        if (pairs === before) continue;
        const record = LIGHT_RECORD * kept++;
        this.lights[record] = x;
        this.lights[record + 1] = y;
        this.lights[record + 2] = z;
        this.lights[record + 3] = radius;
        // Rounded as the GPU's single-precision product would be.
        this.lights[record + 4] = Math.fround(color[3 * i] * intensity[i]);
        this.lights[record + 5] = Math.fround(color[3 * i + 1] * intensity[i]);
        this.lights[record + 6] = Math.fround(color[3 * i + 2] * intensity[i]);
        this.lights[record + 7] = flicker[i];
      }
    }
    this.lightCount = kept;
    this.#sortByTile(pairs);
  }

  /**
   * Adds a pair for each tile that light `k` (centre in view space) may
   * touch, from `pairs` on, counting them per tile; returns the new number of
   * pairs. A pixel's ray within the light's angular radius of its centre lies
   * within that plus a tile's angle of its tile's centre ray: the others are
   * left out.
   */
  #listTiles(k: number, x: number, y: number, z: number, radius: number, camera: PerspectiveCamera, pairs: number): number {
    const rect = sphereScreenRect(x, y, z, radius, camera.near, camera.projectionMatrix.elements, this.width, this.height, this.#rect);
    if (rect === null) return pairs;
    const shift = Math.log2(LIGHT_TILE_SIZE);
    const distance = Math.sqrt(x * x + y * y + z * z);
    // Cosine of (angular radius + tile angle); no trimming from a right angle on.
    let limit = -2;
    if (distance > radius) {
      const sin = radius / distance;
      const cos = Math.sqrt(1 - sin * sin);
      const sum = cos * this.#tileCos - sin * this.#tileSin;
      // A little below the limit: rounding never drops a tile.
      if (sum > 0) limit = sum - 1e-9;
    }
    const cx = x / distance;
    const cy = y / distance;
    const cz = z / distance;
    this.#reservePairs(pairs + ((rect.x1 >> shift) - (rect.x0 >> shift) + 1) * ((rect.y1 >> shift) - (rect.y0 >> shift) + 1));
    const rays = this.#tileRays;
    for (let ty = rect.y0 >> shift; ty <= rect.y1 >> shift; ty++) {
      for (let tx = rect.x0 >> shift; tx <= rect.x1 >> shift; tx++) {
        const tile = ty * this.tilesX + tx;
        if (rays[3 * tile] * cx + rays[3 * tile + 1] * cy + rays[3 * tile + 2] * cz < limit) continue;
        this.#pairTiles[pairs] = tile;
        this.#pairLights[pairs++] = k;
        this.#counts[tile]++;
      }
    }
    return pairs;
  }

  /** The entries: the pairs sorted by tile (a counting sort, keeping light order within a tile). */
  #sortByTile(pairs: number): void {
    const counts = this.#counts;
    let offset = 0;
    for (let t = 0; t < counts.length; t++) {
      this.tileRanges[2 * t] = offset;
      this.tileRanges[2 * t + 1] = counts[t];
      offset += counts[t];
      counts[t] = 0;
    }
    this.entryCount = pairs;
    this.#reserveEntries(pairs);
    for (let p = 0; p < pairs; p++) {
      const tile = this.#pairTiles[p];
      const first = this.tileRanges[2 * tile];
      const entry = first + counts[tile]++;
      this.entries[2 * entry] = this.#pairLights[p];
      this.entries[2 * entry + 1] = tile;
    }
  }

  /** The centre ray of every tile and the widest tile's half-angle, when the projection has changed. */
  #updateTileRays(projection: Matrix4): void {
    if (this.#projection.equals(projection)) return;
    this.#projection.copy(projection);
    const p = projection.elements;
    // Unit view direction through pixel coordinates (x, y).
    const ray = (x: number, y: number, out: Float64Array, at: number) => {
      const rx = ((2 * x) / this.width - 1 + p[8]) / p[0];
      const ry = ((2 * y) / this.height - 1 + p[9]) / p[5];
      const length = Math.hypot(rx, ry, 1);
      out[at] = rx / length;
      out[at + 1] = ry / length;
      out[at + 2] = -1 / length;
    };
    const corner = new Float64Array(3);
    let widest = 1;
    for (let ty = 0; ty < this.tilesY; ty++) {
      for (let tx = 0; tx < this.tilesX; tx++) {
        const at = 3 * (ty * this.tilesX + tx);
        ray((tx + 0.5) * LIGHT_TILE_SIZE, (ty + 0.5) * LIGHT_TILE_SIZE, this.#tileRays, at);
        for (const [cx, cy] of [
          [0, 0],
          [1, 0],
          [0, 1],
          [1, 1],
        ]) {
          ray((tx + cx) * LIGHT_TILE_SIZE, (ty + cy) * LIGHT_TILE_SIZE, corner, 0);
          const cos = corner[0] * this.#tileRays[at] + corner[1] * this.#tileRays[at + 1] + corner[2] * this.#tileRays[at + 2];
          widest = Math.min(widest, cos);
        }
      }
    }
    this.#tileCos = widest;
    this.#tileSin = Math.sqrt(1 - widest * widest);
  }

  /** World centre and radius of every instance of the set into the scratch arrays. */
  #worldSpheres(set: InstancedMesh): void {
    const world = set.matrixWorld.elements;
    const worldScale = set.matrixWorld.getMaxScaleOnAxis();
    const matrices = set.instanceMatrix.array;
    for (let i = 0; i < set.count; i++) {
      const m = 16 * i;
      const x = matrices[m + 12];
      const y = matrices[m + 13];
      const z = matrices[m + 14];
      // With an identity world matrix (the show's sets) the centre is the translation, bit for bit.
      this.#centres[3 * i] = world[0] * x + world[4] * y + world[8] * z + world[12];
      this.#centres[3 * i + 1] = world[1] * x + world[5] * y + world[9] * z + world[13];
      this.#centres[3 * i + 2] = world[2] * x + world[6] * y + world[10] * z + world[14];
      const scale2 = Math.max(
        matrices[m] * matrices[m] + matrices[m + 1] * matrices[m + 1] + matrices[m + 2] * matrices[m + 2],
        matrices[m + 4] * matrices[m + 4] + matrices[m + 5] * matrices[m + 5] + matrices[m + 6] * matrices[m + 6],
        matrices[m + 8] * matrices[m + 8] + matrices[m + 9] * matrices[m + 9] + matrices[m + 10] * matrices[m + 10],
      );
      this.#radii[i] = Math.sqrt(scale2) * worldScale;
    }
  }

  /** Room for `count` lights. */
  #reserveLights(count: number): void {
    if (count <= this.#radii.length) return;
    this.#centres = new Float32Array(3 * count);
    this.#radii = new Float32Array(count);
    this.#visible = new Uint32Array(count);
    this.lights = new Float32Array(wholeRows(LIGHT_RECORD * count, 4 * LIGHT_TEXTURE_WIDTH));
  }

  /** Room for `count` pairs, doubling so that growing lists reallocate rarely. */
  #reservePairs(count: number): void {
    if (count <= this.#pairTiles.length) return;
    const size = Math.max(count, 2 * this.#pairTiles.length);
    const tiles = new Uint32Array(size);
    const lights = new Uint32Array(size);
    tiles.set(this.#pairTiles);
    lights.set(this.#pairLights);
    this.#pairTiles = tiles;
    this.#pairLights = lights;
  }

  /** Room for `count` entries, doubling so that growing lists reallocate rarely. */
  #reserveEntries(count: number): void {
    if (2 * count <= this.entries.length) return;
    this.entries = new Float32Array(wholeRows(Math.max(2 * count, 2 * this.entries.length), 2 * LIGHT_TEXTURE_WIDTH));
  }
}

/** `count` rounded up to whole rows of `row` (at least one row). */
function wholeRows(count: number, row: number): number {
  return Math.max(1, Math.ceil(count / row)) * row;
}

/** A light set's per-instance array, or a clear error when the set lacks it. */
function lightArray(set: InstancedMesh, name: string): ArrayLike<number> {
  const attribute = set.geometry.getAttribute(name);
  if (attribute === undefined) throw new Error(`light set "${set.name}" has no per-instance "${name}"`);
  return attribute.array;
}
