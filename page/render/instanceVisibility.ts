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
  /** Pixels per unit of width at view depth 1. */
  focalPixels: number;
  /** Near-plane distance. */
  near: number;
}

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
      if (drawnAsStandIn(widths[i], depth - reaches[i], view.focalPixels, view.near)) standIns[small++] = i;
      else visible[meshes++] = i;
    }
    standIn.setDrawn(small);
    this.#draw(visible, meshes);
  }

  /** Compacts the listed instances into the front of the mesh's instance arrays and draws just those. */
  #draw(list: Uint32Array, count: number): void {
    const mesh = this.mesh;
    mesh.count = count;
    mesh.visible = count > 0;
    const drawn = this.#drawn;
    let same = count === this.#drawnCount;
    for (let k = 0; same && k < count; k++) same = drawn[k] === list[k];
    if (same) return;
    drawn.set(list.subarray(0, count));
    this.#drawnCount = count;
    for (const { attribute, source } of this.#compacted) {
      const size = attribute.itemSize;
      const target = attribute.array as Float32Array;
      for (let k = 0; k < count; k++) {
        const from = size * list[k];
        const to = size * k;
        for (let c = 0; c < size; c++) target[to + c] = source[from + c];
      }
      attribute.clearUpdateRanges();
      if (count > 0) attribute.addUpdateRange(0, size * count);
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
