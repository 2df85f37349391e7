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
   * holds at least `count` entries.
   */
  cull(centres: Float32Array, radii: Float32Array, count: number, visible: Uint32Array): number {
    let kept = 0;
    for (let i = 0; i < count; i++) {
      if (this.intersectsSphere(centres[3 * i], centres[3 * i + 1], centres[3 * i + 2], radii[i])) visible[kept++] = i;
    }
    return kept;
  }
}
