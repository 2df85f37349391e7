// Per-frame visibility of one instanced mesh whose instances never move: the
// instances whose bounding sphere reaches into the view frustum are compacted
// into the mesh's drawn range, so that its one instanced draw covers only
// them. A sphere or cylinder mesh also hands the instances that would cover
// under two pixels to a stand-in mesh (standIn.ts), which draws each of them
// as one exact screen quad.
import { DynamicDrawUsage, Matrix4, Vector3, type BufferAttribute, type InstancedMesh } from 'three';
import { SphereBlocks, type InstanceCulling } from './instanceCulling';
import { drawnAsStandIn, StandInMesh, type StandInMaterial, type StandInShape } from './standIn';

/** The camera's values that choose between a mesh and a stand-in. */
export interface StandInView {
  /** World-to-view matrix. */
  view: Matrix4;
  /** View-to-clip matrix. */
  projection: Matrix4;
  /** Pixels per unit of width at view depth 1. */
  focalPixels: number;
  /** Near-plane distance. */
  near: number;
  /** Size of the target in pixels. */
  width: number;
  height: number;
}

/**
 * Pixels added on each side of a stand-in's quad when testing whether it
 * covers a pixel centre: far above the GPU's rounding of its corners and the
 * rasteriser's sub-pixel grid.
 */
const QUAD_MARGIN = 0.05;

/** An instanced attribute's full data and the array the draw reads, which holds the drawn instances in front. */
interface Compacted {
  attribute: BufferAttribute;
  source: Float32Array;
}

export class InstanceVisibility {
  readonly mesh: InstancedMesh;
  /** Draws the small instances; null for shapes without stand-ins. */
  readonly standIn: StandInMesh | null;
  /** Instances in all. */
  readonly total: number;
  readonly #centres: Float32Array;
  readonly #radii: Float32Array;
  readonly #blocks: SphereBlocks;
  /** Per instance: the shape's width and how far in front of its centre it reaches; stand-in shapes only. */
  readonly #widths: Float32Array | null = null;
  readonly #reaches: Float32Array | null = null;
  /**
   * Per instance, for the stand-in's quad as its vertex stage places it: the
   * ends of the segment the shape lies around (a sphere's centre twice) in
   * world space, and how far across the shape reaches from it.
   */
  readonly #ends: Float64Array | null = null;
  readonly #across: Float64Array | null = null;
  /** Floats of the ends that differ: 3 for a sphere, 6 for a cylinder. */
  readonly #endFloats: number = 6;
  readonly #compacted: Compacted[];
  readonly #visible: Uint32Array;
  /** The instances drawn by the mesh, and how many; kept to skip uploads when nothing changed. */
  readonly #drawn: Uint32Array;
  #drawnCount = -1;

  /**
   * Takes the mesh's instance data as it is now (its world matrix must be
   * current). With a stand-in material for `shape`, a stand-in mesh is made
   * and added beside the mesh, in its parent.
   */
  constructor(mesh: InstancedMesh, shape: StandInShape | null, standInMaterial: StandInMaterial | null) {
    this.mesh = mesh;
    const total = mesh.count;
    this.total = total;
    this.standIn = shape !== null && standInMaterial !== null ? new StandInMesh(mesh, standInMaterial) : null;
    if (this.standIn !== null) mesh.parent?.add(this.standIn);

    const geometry = mesh.geometry;
    if (geometry.boundingSphere === null) geometry.computeBoundingSphere();
    const bounds = geometry.boundingSphere!;
    this.#centres = new Float32Array(3 * total);
    this.#radii = new Float32Array(total);
    if (this.standIn !== null) {
      this.#widths = new Float32Array(total);
      this.#reaches = new Float32Array(total);
      this.#ends = new Float64Array(6 * total);
      this.#across = new Float64Array(total);
      this.#endFloats = shape === 'sphere' ? 3 : 6;
    }
    const world = new Matrix4();
    const instance = new Matrix4();
    const centre = new Vector3();
    const axis = new Vector3();
    for (let i = 0; i < total; i++) {
      world.multiplyMatrices(mesh.matrixWorld, instance.fromArray(mesh.instanceMatrix.array, 16 * i));
      centre.copy(bounds.center).applyMatrix4(world).toArray(this.#centres, 3 * i);
      this.#radii[i] = bounds.radius * world.getMaxScaleOnAxis();
      if (this.#widths === null || this.#reaches === null) continue;
      const x = axis.setFromMatrixColumn(world, 0).length();
      const y = axis.setFromMatrixColumn(world, 1).length();
      const z = axis.setFromMatrixColumn(world, 2).length();
      // A sphere's largest radius; a cylinder's cross-section radius and half its length.
      const across = shape === 'sphere' ? Math.max(x, y, z) : Math.max(x, z);
      const along = shape === 'sphere' ? 0 : y / 2;
      this.#widths[i] = 2 * across;
      this.#reaches[i] = across + along;
      this.#quadBounds(i, world, shape!);
    }

    this.#blocks = new SphereBlocks(this.#centres, this.#radii, total);

    const attributes = [mesh.instanceMatrix as BufferAttribute];
    for (const attribute of Object.values(geometry.attributes)) {
      if ((attribute as { isInstancedBufferAttribute?: boolean }).isInstancedBufferAttribute) {
        attributes.push(attribute as BufferAttribute);
      }
    }
    this.#compacted = attributes.map((attribute) => {
      attribute.setUsage(DynamicDrawUsage);
      return { attribute, source: Float32Array.from(attribute.array as ArrayLike<number>) };
    });
    this.#visible = new Uint32Array(Math.max(1, total));
    this.#drawn = new Uint32Array(Math.max(1, total));
  }

  /** Chooses this frame's instances: those in `culling`'s frustum, the small ones as stand-ins under `view`. */
  update(culling: InstanceCulling, view: StandInView): void {
    const visible = this.#visible;
    const count = culling.cull(this.#centres, this.#radii, this.total, visible, this.#blocks);
    const standIn = this.standIn;
    if (standIn === null) {
      this.#draw(visible, count);
      return;
    }
    const widths = this.#widths!;
    const reaches = this.#reaches!;
    const centres = this.#centres;
    const v = view.view.elements;
    const standIns = standIn.indices;
    let meshes = 0;
    let small = 0;
    for (let k = 0; k < count; k++) {
      const i = visible[k];
      const depth = -(v[2] * centres[3 * i] + v[6] * centres[3 * i + 1] + v[10] * centres[3 * i + 2] + v[14]);
      if (!drawnAsStandIn(widths[i], depth - reaches[i], view.focalPixels, view.near)) visible[meshes++] = i;
      // A stand-in whose quad holds no pixel centre would draw no fragment.
      else if (this.#quadCoversPixel(i, view)) standIns[small++] = i;
    }
    standIn.setDrawn(small);
    this.#draw(visible, meshes);
  }

  /**
   * The segment's ends and the reach across it for instance i (object-to-world
   * matrix `world`), as the stand-in's vertex stage works them out in view
   * space: the view matrix turns and moves, so lengths and dot products of
   * the columns are the same in world space.
   */
  #quadBounds(i: number, world: Matrix4, shape: StandInShape): void {
    const m = world.elements;
    const dot = (a: number, b: number) => m[a] * m[b] + m[a + 1] * m[b + 1] + m[a + 2] * m[b + 2];
    const ends = this.#ends!;
    for (let end = 0; end < 2; end++) {
      // A cylinder's axis runs from y = -0.5 to 0.5 in object space.
      const y = shape === 'cylinder' ? end - 0.5 : 0;
      for (let c = 0; c < 3; c++) ends[6 * i + 3 * end + c] = m[4 + c] * y + m[12 + c];
    }
    const xy = Math.abs(dot(0, 4));
    const xz = Math.abs(dot(0, 8));
    const yz = Math.abs(dot(4, 8));
    this.#across![i] =
      shape === 'cylinder'
        ? Math.sqrt(Math.max(dot(0, 0), dot(8, 8)) + xz)
        : Math.sqrt(Math.max(dot(0, 0) + xy + xz, dot(4, 4) + xy + yz, dot(8, 8) + xz + yz));
  }

  /**
   * Whether the stand-in quad of instance i may hold a pixel centre: its
   * corners lie within √2 · reach of the segment's projected ends, reach
   * being what the vertex stage adds around them; the box around those, a
   * margin wider, must hold a pixel centre of the target.
   */
  #quadCoversPixel(i: number, view: StandInView): boolean {
    const v = view.view.elements;
    const p = view.projection.elements;
    const ends = this.#ends!;
    let depth = Infinity;
    let offAxis = 0;
    let x0 = Infinity;
    let x1 = -Infinity;
    let y0 = Infinity;
    let y1 = -Infinity;
    // A sphere's two ends are its centre: one is enough.
    for (let e = 6 * i, end = e + this.#endFloats; e < end; e += 3) {
      const wx = ends[e];
      const wy = ends[e + 1];
      const wz = ends[e + 2];
      const x = v[0] * wx + v[4] * wy + v[8] * wz + v[12];
      const y = v[1] * wx + v[5] * wy + v[9] * wz + v[13];
      const z = v[2] * wx + v[6] * wy + v[10] * wz + v[14];
      depth = Math.min(depth, -z);
      offAxis = Math.max(offAxis, Math.sqrt(x * x + y * y));
      const w = p[3] * x + p[7] * y + p[11] * z + p[15];
      const px = ((p[0] * x + p[4] * y + p[8] * z + p[12]) / w * 0.5 + 0.5) * view.width;
      const py = ((p[1] * x + p[5] * y + p[9] * z + p[13]) / w * 0.5 + 0.5) * view.height;
      x0 = Math.min(x0, px);
      x1 = Math.max(x1, px);
      y0 = Math.min(y0, py);
      y1 = Math.max(y1, py);
    }
    const across = this.#across![i];
    const reach = (view.focalPixels * across * (depth + offAxis)) / (depth * (depth - across)) + 0.01;
    // Beyond what the selection lets through: nothing is known, the stand-in is drawn.
    if (!(reach > 0 && reach < Infinity)) return true;
    const grow = Math.SQRT2 * reach + QUAD_MARGIN;
    return holdsPixelCentre(x0 - grow, x1 + grow, view.width) && holdsPixelCentre(y0 - grow, y1 + grow, view.height);
  }

  /**
   * Compacts the listed instances into the front of the mesh's instance arrays
   * and draws just those. The instances before the first change since the
   * last frame are already in place: only the rest is copied and uploaded.
   */
  #draw(list: Uint32Array, count: number): void {
    const mesh = this.mesh;
    mesh.count = count;
    mesh.visible = count > 0;
    const drawn = this.#drawn;
    let first = 0;
    for (const shared = Math.min(count, this.#drawnCount); first < shared && drawn[first] === list[first]; ) first++;
    this.#drawnCount = count;
    // A list that ends earlier (or where it did) needs nothing more than the count.
    if (first === count) return;
    drawn.set(list.subarray(first, count), first);
    for (const { attribute, source } of this.#compacted) {
      const size = attribute.itemSize;
      const target = attribute.array as Float32Array;
      for (let k = first; k < count; k++) {
        const from = size * list[k];
        const to = size * k;
        for (let c = 0; c < size; c++) target[to + c] = source[from + c];
      }
      // Added to any range not uploaded yet; the renderer merges them.
      attribute.addUpdateRange(size * first, size * (count - first));
      attribute.needsUpdate = true;
    }
  }

  /** Puts the mesh back to drawing every instance and removes the stand-in mesh. */
  dispose(): void {
    for (const { attribute, source } of this.#compacted) {
      (attribute.array as Float32Array).set(source);
      attribute.clearUpdateRanges();
      attribute.needsUpdate = true;
    }
    this.mesh.count = this.total;
    this.mesh.visible = true;
    this.standIn?.dispose();
  }
}

/** Whether [low, high] holds a pixel centre (k + 0.5) of a row of `size` pixels; false for NaN. */
function holdsPixelCentre(low: number, high: number, size: number): boolean {
  const first = Math.max(0, Math.ceil(low - 0.5));
  const last = Math.min(size - 1, Math.floor(high - 0.5));
  return first <= last;
}
