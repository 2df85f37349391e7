// Per-instance view-frustum culling: bounding spheres in world space against
// the six planes of a camera's frustum, the visible instances compacted into
// an index list. three.js can cull an instanced mesh only as a whole; this
// lets a pass draw just the instances that can reach the screen.
import { Matrix4, type Camera } from 'three';

/**
 * The frustum of one camera, tested against many spheres. A sphere is dropped
 * only when it lies wholly outside one of the six planes, so nothing that can
 * cover a pixel is dropped (a few spheres beyond a frustum corner are kept).
 */
export class InstanceCulling {
  /** Six planes (a, b, c, d), normals unit length and pointing inwards: a·x + b·y + c·z + d ≥ 0 inside. */
  readonly planes = new Float64Array(24);
  readonly #viewProjection = new Matrix4();

  /** Takes the camera's frustum; its projection and world-inverse matrices must be current. */
  setCamera(camera: Camera): void {
    this.setViewProjection(this.#viewProjection.multiplyMatrices(camera.projectionMatrix, camera.matrixWorldInverse));
  }

  /** Takes the frustum of a projection × view matrix (WebGL clip space, -w ≤ z ≤ w). */
  setViewProjection(matrix: Matrix4): void {
    const m = matrix.elements;
    // Gribb and Hartmann: each plane is the fourth row of the matrix plus or minus one of the others.
    for (let p = 0; p < 6; p++) {
      const row = p >> 1;
      const sign = p & 1 ? -1 : 1;
      const a = m[3] + sign * m[row];
      const b = m[7] + sign * m[row + 4];
      const c = m[11] + sign * m[row + 8];
      const d = m[15] + sign * m[row + 12];
      const length = Math.hypot(a, b, c);
      this.planes[4 * p] = a / length;
      this.planes[4 * p + 1] = b / length;
      this.planes[4 * p + 2] = c / length;
      this.planes[4 * p + 3] = d / length;
    }
  }

  /** Whether the sphere reaches into the frustum. */
  intersectsSphere(x: number, y: number, z: number, radius: number): boolean {
    const planes = this.planes;
    for (let p = 0; p < 24; p += 4) {
      if (planes[p] * x + planes[p + 1] * y + planes[p + 2] * z + planes[p + 3] < -radius) return false;
    }
    return true;
  }

  /**
   * Writes the indices of the spheres that reach into the frustum to `visible`,
   * in ascending order, and returns how many there are. Sphere i has its
   * centre at `centres` [3i, 3i + 3) and its radius at `radii` [i]; `visible`
   * holds at least `count` entries. With `blocks` made from the same spheres,
   * a block wholly inside the frustum or wholly outside one plane is decided
   * at once, with the same result.
   */
  cull(centres: Float32Array, radii: Float32Array, count: number, visible: Uint32Array, blocks: SphereBlocks | null = null): number {
    if (blocks === null) return this.#cullRange(centres, radii, 0, count, visible, 0);
    const planes = this.planes;
    const bounds = blocks.bounds;
    let kept = 0;
    for (let b = 0, first = 0; first < count; b += 4, first += CULLING_BLOCK) {
      const end = Math.min(first + CULLING_BLOCK, count);
      const x = bounds[b];
      const y = bounds[b + 1];
      const z = bounds[b + 2];
      const radius = bounds[b + 3];
      let outside = false;
      let inside = true;
      for (let p = 0; p < 24; p += 4) {
        const distance = planes[p] * x + planes[p + 1] * y + planes[p + 2] * z + planes[p + 3];
        if (distance < -radius) {
          outside = true;
          break;
        }
        if (distance < radius) inside = false;
      }
      if (outside) continue;
      if (inside) {
        for (let i = first; i < end; i++) visible[kept++] = i;
      } else {
        kept = this.#cullRange(centres, radii, first, end, visible, kept);
      }
    }
    return kept;
  }

  /** Adds the spheres [first, end) that reach into the frustum to `visible` from `kept` on; returns the new count. */
  #cullRange(centres: Float32Array, radii: Float32Array, first: number, end: number, visible: Uint32Array, kept: number): number {
    let count = kept;
    for (let i = first; i < end; i++) {
      if (this.intersectsSphere(centres[3 * i], centres[3 * i + 1], centres[3 * i + 2], radii[i])) visible[count++] = i;
    }
    return count;
  }
}

/** Spheres per block of SphereBlocks. */
export const CULLING_BLOCK = 32;

/**
 * A bounding sphere around each run of CULLING_BLOCK consecutive spheres, so
 * that culling can keep or drop a whole run with one test. Runs of nearby
 * instances give tight blocks (the city places its props street by street);
 * scattered ones only cost one more test per run.
 */
export class SphereBlocks {
  /** Per block: centre and radius (x, y, z, r); the radius has a margin that covers rounding. */
  readonly bounds: Float64Array;

  /** Spheres as for `InstanceCulling.cull`: centre i at `centres` [3i, 3i + 3), radius at `radii` [i]. */
  constructor(centres: Float32Array, radii: Float32Array, count: number) {
    this.bounds = new Float64Array(4 * Math.ceil(count / CULLING_BLOCK));
    this.update(centres, radii, count);
  }

  /** Bounds the spheres again, after they have moved; `count` must be the one the blocks were made for or fewer. */
  update(centres: Float32Array, radii: Float32Array, count: number): void {
    const bounds = this.bounds;
    for (let b = 0, first = 0; first < count; b += 4, first += CULLING_BLOCK) {
      const end = Math.min(first + CULLING_BLOCK, count);
      // The middle of the box around the spheres, then the farthest sphere surface from it.
      let minX = Infinity;
      let minY = Infinity;
      let minZ = Infinity;
      let maxX = -Infinity;
      let maxY = -Infinity;
      let maxZ = -Infinity;
      for (let i = first; i < end; i++) {
        const r = radii[i];
        minX = Math.min(minX, centres[3 * i] - r);
        minY = Math.min(minY, centres[3 * i + 1] - r);
        minZ = Math.min(minZ, centres[3 * i + 2] - r);
        maxX = Math.max(maxX, centres[3 * i] + r);
        maxY = Math.max(maxY, centres[3 * i + 1] + r);
        maxZ = Math.max(maxZ, centres[3 * i + 2] + r);
      }
      const x = (minX + maxX) / 2;
      const y = (minY + maxY) / 2;
      const z = (minZ + maxZ) / 2;
      let radius = 0;
      for (let i = first; i < end; i++) {
        const dx = centres[3 * i] - x;
        const dy = centres[3 * i + 1] - y;
        const dz = centres[3 * i + 2] - z;
        radius = Math.max(radius, Math.sqrt(dx * dx + dy * dy + dz * dz) + radii[i]);
      }
      // Far above the rounding of the per-sphere tests, far below a pixel.
      radius += 1e-6 * (1 + radius + Math.abs(x) + Math.abs(y) + Math.abs(z));
      // A sphere that is not finite (NaN, infinite) sends its block sphere by sphere.
      const finite = Number.isFinite(radius);
      bounds[b] = finite ? x : 0;
      bounds[b + 1] = finite ? y : 0;
      bounds[b + 2] = finite ? z : 0;
      bounds[b + 3] = finite ? radius : Infinity;
    }
  }
}
