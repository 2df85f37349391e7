// Which point lights can reach which part of the screen. Each frame the light
// sets' instances are culled against the camera's frustum; every kept light
// is entered in the list of each screen tile that its footprint may touch.
// The light-volume pass then shades each pixel once over its tile's list.
import { Matrix4, type InstancedMesh, type PerspectiveCamera } from 'three';
import { SphereBlocks, type InstanceCulling } from '../gbuffer/instanceCulling';
import { sphereScreenRect, type PixelRect } from './lightFootprint';

/**
 * Pixels per side of a screen tile (a power of two). At 16 the lists hold a
 * third of the entries that 8 would give, which the main thread writes one by
 * one; the shading loops over a few more lights per pixel, but the per-entry
 * links on the GPU cost less in turn. At 32 the entries halve again, but the
 * shading loops over so many more lights per pixel that the pass takes about
 * a quarter longer on a software renderer.
 */
export const LIGHT_TILE_SIZE = 16;
/** log2 of LIGHT_TILE_SIZE: a pixel's tile by shifting. */
export const LIGHT_TILE_SHIFT = Math.log2(LIGHT_TILE_SIZE);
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
  /** Per tile: its number of entries, then where its next entry goes. */
  readonly #counts: Uint32Array;
  /** Per tile row, one more than tiles per row: +1 where a light's run of tiles starts, −1 after it ends. */
  readonly #runEdges: Int32Array;
  /** Per light set: its world spheres, kept while its instances and world matrix stay the same. */
  readonly #spheres = new WeakMap<InstancedMesh, SetSpheres>();
  // Scratch: the kept indices of one set.
  #visible = new Uint32Array(0);
  // The tiles of each kept light, in light order, before they are sorted by
  // tile: its first tile row and number of rows, then per row the first and
  // last tile column of its run (an empty row has first > last).
  #runs = new Int32Array(0);
  // Per tile: unit direction of its centre ray (view space); cosine and sine
  // of the widest angle of a tile around its centre ray; the projection they
  // were made for.
  readonly #tileRays: Float64Array;
  #tileCos = 1;
  #tileSin = 0;
  readonly #projection = new Matrix4().set(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  readonly #rect: PixelRect = { x0: 0, y0: 0, x1: 0, y1: 0 };
  /**
   * A light's centre (view space) and radius, and the near-plane distance,
   * on their way to #listTiles and sphereScreenRect: numbers in an array
   * reach a call that is not inlined without each being boxed, which per
   * light per frame adds up to much garbage.
   */
  readonly #sphere = new Float64Array(5);

  /** For a width × height screen. */
  constructor(
    readonly width: number,
    readonly height: number,
  ) {
    this.tilesX = Math.ceil(width / LIGHT_TILE_SIZE);
    this.tilesY = Math.ceil(height / LIGHT_TILE_SIZE);
    this.tileRanges = new Float32Array(2 * this.tilesX * this.tilesY);
    this.#counts = new Uint32Array(this.tilesX * this.tilesY);
    this.#runEdges = new Int32Array((this.tilesX + 1) * this.tilesY);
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
    this.entryCount = 0;
    this.lightCount = 0;
    // Where the next light's runs go.
    let runs = 0;
    for (const set of sets) runs = this.#listSet(set, camera, culling, runs);
    this.#sortByTile();
  }

  /**
   * Culls one set's lights and lists the kept ones after those so far,
   * their runs from `runs` on; returns where the next light's runs go.
   *
   * The loop over the lights comes last, with nothing after it but the
   * return: an engine may optimise the function while the loop first runs,
   * before any later statement has run, and code optimised so would leave
   * for the interpreter at such a statement on every later call.
   */
  #listSet(set: InstancedMesh, camera: PerspectiveCamera, culling: InstanceCulling, runs: number): number {
    const v = camera.matrixWorldInverse.elements;
    const visibleIndices = this.#visible;
    const lights = this.lights;
    const { centres, radii, blocks } = this.#worldSpheres(set);
    const visible = culling.cull(centres, radii, set.count, visibleIndices, blocks);
    const color = lightArray(set, 'color');
    const intensity = lightArray(set, 'intensity');
    const flicker = lightArray(set, 'flickerIntensity');
    const sphere = this.#sphere;
    sphere[4] = camera.near;
    let end = runs;
    for (let j = 0; j < visible; j++) {
      const i = visibleIndices[j];
      const x = centres[3 * i];
      const y = centres[3 * i + 1];
      const z = centres[3 * i + 2];
      const radius = radii[i];
      sphere[0] = v[0] * x + v[4] * y + v[8] * z + v[12];
      sphere[1] = v[1] * x + v[5] * y + v[9] * z + v[13];
      sphere[2] = v[2] * x + v[6] * y + v[10] * z + v[14];
      sphere[3] = radius;
      const next = this.#listTiles(sphere, camera, end);
      if (next === end) continue;
      end = next;
      const record = LIGHT_RECORD * this.lightCount++;
      lights[record] = x;
      lights[record + 1] = y;
      lights[record + 2] = z;
      lights[record + 3] = radius;
      // Rounded as the GPU's single-precision product would be.
      lights[record + 4] = Math.fround(color[3 * i] * intensity[i]);
      lights[record + 5] = Math.fround(color[3 * i + 1] * intensity[i]);
      lights[record + 6] = Math.fround(color[3 * i + 2] * intensity[i]);
      lights[record + 7] = flicker[i];
    }
    return end;
  }

  /**
   * Writes the runs of tiles that a light (centre in view space) may touch
   * from `runs` on, counts their entries, and returns where the next light's
   * runs go; `runs` itself when the light touches no tile. A pixel's ray
   * within the light's angular radius of its centre lies within that plus a
   * tile's angle of its tile's centre ray: the others are left out. Those
   * rays form a cone narrower than a half-space, which meets a row of tiles
   * in one run: each row is trimmed from both ends.
   */
  #listTiles(sphere: Float64Array, camera: PerspectiveCamera, runs: number): number {
    const x = sphere[0];
    const y = sphere[1];
    const z = sphere[2];
    const radius = sphere[3];
    const rect = sphereScreenRect(sphere, camera.projectionMatrix.elements, this.width, this.height, this.#rect);
    if (rect === null) return runs;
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
    const tx0 = rect.x0 >> LIGHT_TILE_SHIFT;
    const tx1 = rect.x1 >> LIGHT_TILE_SHIFT;
    const ty0 = rect.y0 >> LIGHT_TILE_SHIFT;
    const ty1 = rect.y1 >> LIGHT_TILE_SHIFT;
    this.#reserveRuns(runs + 2 + 2 * (ty1 - ty0 + 1));
    const out = this.#runs;
    const rays = this.#tileRays;
    const edges = this.#runEdges;
    const tilesX = this.tilesX;
    let at = runs + 2;
    let entries = 0;
    for (let ty = ty0; ty <= ty1; ty++, at += 2) {
      let first = tx0;
      let last = tx1;
      if (limit > -1) {
        // Each test: the tile's ray · the light's direction.
        const row = 3 * ty * tilesX;
        for (let r = row + 3 * first; first <= last && rays[r] * cx + rays[r + 1] * cy + rays[r + 2] * cz < limit; r += 3) first++;
        for (let r = row + 3 * last; last > first && rays[r] * cx + rays[r + 1] * cy + rays[r + 2] * cz < limit; r -= 3) last--;
      }
      out[at] = first;
      out[at + 1] = last;
      if (first > last) continue;
      edges[ty * (tilesX + 1) + first]++;
      edges[ty * (tilesX + 1) + last + 1]--;
      entries += last - first + 1;
    }
    if (entries === 0) {
      // Nothing to undo: no row had a run.
      return runs;
    }
    out[runs] = ty0;
    out[runs + 1] = ty1 - ty0 + 1;
    this.entryCount += entries;
    return at;
  }

  /**
   * The entries: every kept light's tiles sorted by tile (a counting sort,
   * keeping light order within a tile). Clears the run edges for the next build.
   */
  #sortByTile(): void {
    const counts = this.#counts;
    const edges = this.#runEdges;
    const ranges = this.tileRanges;
    const tilesX = this.tilesX;
    let offset = 0;
    for (let ty = 0, t = 0; ty < this.tilesY; ty++) {
      let count = 0;
      const row = ty * (tilesX + 1);
      for (let tx = 0; tx < tilesX; tx++, t++) {
        count += edges[row + tx];
        edges[row + tx] = 0;
        ranges[2 * t] = offset;
        ranges[2 * t + 1] = count;
        counts[t] = offset;
        offset += count;
      }
      edges[row + tilesX] = 0;
    }
    this.#reserveEntries(this.entryCount);
    const entries = this.entries;
    const runs = this.#runs;
    for (let k = 0, at = 0; k < this.lightCount; k++) {
      const ty0 = runs[at];
      const rows = runs[at + 1];
      at += 2;
      for (let ty = ty0; ty < ty0 + rows; ty++, at += 2) {
        for (let tile = ty * tilesX + runs[at], last = ty * tilesX + runs[at + 1]; tile <= last; tile++) {
          const entry = 2 * counts[tile]++;
          entries[entry] = k;
          entries[entry + 1] = tile;
        }
      }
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

  /**
   * World centre and radius of every instance of the set, worked out again
   * only when its instance matrices (flagged by their version) or its world
   * matrix have changed since.
   */
  #worldSpheres(set: InstancedMesh): SetSpheres {
    const version = set.instanceMatrix.version;
    const world = set.matrixWorld.elements;
    let spheres = this.#spheres.get(set);
    const unchanged = spheres !== undefined && spheres.version === version && spheres.count === set.count;
    if (unchanged && spheres!.world.every((e, i) => e === world[i])) return spheres!;
    if (spheres === undefined || spheres.radii.length < set.count) {
      const centres = new Float32Array(3 * set.count);
      const radii = new Float32Array(set.count);
      const blocks = new SphereBlocks(centres, radii, set.count);
      spheres = { centres, radii, blocks, version: -1, count: 0, world: new Float64Array(16) };
      this.#spheres.set(set, spheres);
    }
    placeSpheres(set.instanceMatrix.array, world, set.matrixWorld.getMaxScaleOnAxis(), spheres.centres, spheres.radii, set.count);
    spheres.blocks.update(spheres.centres, spheres.radii, set.count);
    spheres.version = version;
    spheres.count = set.count;
    spheres.world.set(world);
    return spheres;
  }

  /** Room for `count` lights. */
  #reserveLights(count: number): void {
    if (count <= this.#visible.length) return;
    this.#visible = new Uint32Array(count);
    this.lights = new Float32Array(wholeRows(LIGHT_RECORD * count, 4 * LIGHT_TEXTURE_WIDTH));
  }

  /** Room for `count` values of runs, doubling so that growing lists reallocate rarely. */
  #reserveRuns(count: number): void {
    if (count <= this.#runs.length) return;
    const runs = new Int32Array(Math.max(count, 2 * this.#runs.length));
    runs.set(this.#runs);
    this.#runs = runs;
  }

  /** Room for `count` entries, doubling so that growing lists reallocate rarely. */
  #reserveEntries(count: number): void {
    if (2 * count <= this.entries.length) return;
    this.entries = new Float32Array(wholeRows(Math.max(2 * count, 2 * this.entries.length), 2 * LIGHT_TEXTURE_WIDTH));
  }
}

/** A light set's world spheres, and what they were worked out from. */
interface SetSpheres {
  centres: Float32Array;
  radii: Float32Array;
  blocks: SphereBlocks;
  version: number;
  count: number;
  world: Float64Array;
}

/**
 * World centre and radius of the first `count` instances: each centre the
 * instance's translation through `world`, each radius its largest scale
 * times `worldScale`. The loop is the whole function: optimised while it
 * first runs, the function has nothing after it that had not run yet.
 */
function placeSpheres(
  matrices: ArrayLike<number>,
  world: ArrayLike<number>,
  worldScale: number,
  centres: Float32Array,
  radii: Float32Array,
  count: number,
): void {
  for (let i = 0; i < count; i++) {
    const m = 16 * i;
    const x = matrices[m + 12];
    const y = matrices[m + 13];
    const z = matrices[m + 14];
    // With an identity world matrix (the show's sets) the centre is the translation, bit for bit.
    centres[3 * i] = world[0] * x + world[4] * y + world[8] * z + world[12];
    centres[3 * i + 1] = world[1] * x + world[5] * y + world[9] * z + world[13];
    centres[3 * i + 2] = world[2] * x + world[6] * y + world[10] * z + world[14];
    const scale2 = Math.max(
      matrices[m] * matrices[m] + matrices[m + 1] * matrices[m + 1] + matrices[m + 2] * matrices[m + 2],
      matrices[m + 4] * matrices[m + 4] + matrices[m + 5] * matrices[m + 5] + matrices[m + 6] * matrices[m + 6],
      matrices[m + 8] * matrices[m + 8] + matrices[m + 9] * matrices[m + 9] + matrices[m + 10] * matrices[m + 10],
    );
    radii[i] = Math.sqrt(scale2) * worldScale;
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
