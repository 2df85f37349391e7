// Stand-ins: instances of a unit sphere or capped cylinder too small on screen
// to be worth their triangles, drawn instead as one screen quad each whose
// fragments intersect the view ray with the exact shape (standIn.glsl.ts). A
// stand-in material is its opaque material compiled for a shape, sharing that
// material's uniforms; a stand-in mesh draws chosen instances of one instanced
// mesh, read by index from an instance-data texture.
import {
  BufferAttribute,
  DataTexture,
  FloatType,
  GLSL3,
  InstancedBufferAttribute,
  InstancedBufferGeometry,
  Matrix4,
  Mesh,
  NearestFilter,
  RGBAFormat,
  ShaderMaterial,
  Vector4,
  type BufferGeometry,
  type Camera,
  type Group,
  type InstancedMesh,
  type Object3D,
  type Scene,
  type ShaderMaterialParameters,
  type WebGLRenderer,
} from 'three';
import { instanceLayout, MATRIX_FLOATS, type InstanceAttribute } from './instanceAttributes';

/** The unit primitives that stand-ins can draw: sphere of radius 1; cylinder of radius 1 and height 1 along y. */
export type StandInShape = 'sphere' | 'cylinder';

/** Width on screen, in pixels, below which a sphere or cylinder is drawn as a stand-in. */
export const STAND_IN_PIXELS = 2;

/**
 * Whether a shape `width` wide (a sphere's diameter, a cylinder's) is drawn
 * as a stand-in when its nearest point lies `nearestDepth` in front of the
 * camera: wholly beyond the near plane at `near`, and under STAND_IN_PIXELS
 * wide there, for `focalPixels` pixels per unit of width at depth 1.
 */
export function drawnAsStandIn(width: number, nearestDepth: number, focalPixels: number, near: number): boolean {
  return nearestDepth > near && width * focalPixels < STAND_IN_PIXELS * nearestDepth;
}

/** What a stand-in material needs of the opaque material it stands in for. */
export interface StandInSource extends ShaderMaterial {
  readonly instanceAttributes: readonly InstanceAttribute[];
}

/**
 * An opaque material compiled to draw one shape as stand-ins: the source's
 * shaders, defines and render state with USE_STAND_IN, the source's uniforms
 * themselves (whatever is set on them holds for both) and three of its own.
 */
export class StandInMaterial extends ShaderMaterial {
  readonly source: StandInSource;
  readonly shape: StandInShape;

  /** `renderState` is the opaque render state; passing it keeps this module free of the materials'. */
  constructor(source: StandInSource, shape: StandInShape, renderState: ShaderMaterialParameters) {
    const defines: Record<string, unknown> = { ...source.defines, USE_STAND_IN: '' };
    defines[shape === 'sphere' ? 'STAND_IN_SPHERE' : 'STAND_IN_CYLINDER'] = '';
    // Instances come from the instance data, not from instanced attributes.
    delete defines.USE_INSTANCING;
    super({
      ...renderState,
      name: `${source.name} stand-in ${shape}`,
      glslVersion: GLSL3,
      defines,
      uniforms: {
        ...source.uniforms,
        instanceData: { value: null },
        standInViewport: { value: new Vector4() },
        standInProjectionInverse: { value: new Matrix4() },
      },
      vertexShader: source.vertexShader,
      fragmentShader: source.fragmentShader,
    });
    this.source = source;
    this.shape = shape;
  }

  override onBeforeRender(
    renderer: WebGLRenderer,
    scene: Scene,
    camera: Camera,
    geometry: BufferGeometry,
    object: Object3D,
    group: Group,
  ): void {
    // Per-draw updates of the source (the beat clock of the flickering ones) hold for its stand-ins.
    this.source.onBeforeRender(renderer, scene, camera, geometry, object, group);
  }
}

/** Texels per row of an instance-data texture. */
const DATA_WIDTH = 2048;

/**
 * The instances of an instanced mesh as an RGBA float texture, `instanceLayout`
 * texels per instance in a row-major run: the instance matrix, then the
 * listed attributes (zeros for one the mesh lacks).
 */
export function instanceDataTexture(mesh: InstancedMesh, attributes: readonly InstanceAttribute[]): DataTexture {
  const { texels, offsets } = instanceLayout(attributes);
  const count = mesh.count;
  const floatsPerInstance = 4 * texels;
  const height = Math.max(1, Math.ceil((count * texels) / DATA_WIDTH));
  const data = new Float32Array(DATA_WIDTH * height * 4);
  const matrices = mesh.instanceMatrix.array;
  const sources = attributes.map(({ name }) => mesh.geometry.getAttribute(name) as BufferAttribute | undefined);
  for (let i = 0; i < count; i++) {
    const first = i * floatsPerInstance;
    for (let k = 0; k < MATRIX_FLOATS; k++) data[first + k] = matrices[16 * i + k];
    attributes.forEach(({ size }, a) => {
      const source = sources[a];
      if (source === undefined) return;
      for (let k = 0; k < size; k++) data[first + offsets[a] + k] = source.array[source.itemSize * i + k];
    });
  }
  const texture = new DataTexture(data, DATA_WIDTH, height, RGBAFormat, FloatType);
  texture.minFilter = NearestFilter;
  texture.magFilter = NearestFilter;
  texture.generateMipmaps = false;
  texture.needsUpdate = true;
  return texture;
}

/** Corners of a stand-in's quad: x along the projected axis, y across it. */
const QUAD_CORNERS = new Float32Array([-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0]);
const QUAD_INDEX = [0, 1, 2, 0, 2, 3];

/**
 * Draws the instances of `source` whose indices are the first
 * `geometry.instanceCount` entries of `indices`, as stand-ins of `material`.
 * Before each draw it loads the source mesh's own per-draw values (its
 * pre-draw hook), then its instance data and the target's viewport.
 */
export class StandInMesh extends Mesh<InstancedBufferGeometry, StandInMaterial> {
  readonly source: InstancedMesh;
  readonly instanceData: DataTexture;
  /** Instance indices to draw, in drawing order. */
  readonly indices: Uint32Array;
  readonly #viewport = new Vector4();

  constructor(source: InstancedMesh, material: StandInMaterial) {
    const geometry = new InstancedBufferGeometry();
    geometry.setAttribute('position', new BufferAttribute(QUAD_CORNERS, 3));
    geometry.setIndex(QUAD_INDEX);
    const indices = new Uint32Array(Math.max(1, source.count));
    geometry.setAttribute('instanceIndex', new InstancedBufferAttribute(indices, 1));
    geometry.instanceCount = 0;
    super(geometry, material);
    this.source = source;
    this.indices = indices;
    this.instanceData = instanceDataTexture(source, material.source.instanceAttributes);
    // The quads are placed in the vertex stage; the geometry's bounds mean nothing.
    this.frustumCulled = false;
    this.matrixAutoUpdate = false;
    this.matrixWorldAutoUpdate = false;
    this.matrix.copy(source.matrixWorld);
    this.matrixWorld.copy(source.matrixWorld);
  }

  /** Draws the first `count` entries of `indices`; they must have been written. */
  setDrawn(count: number): void {
    const attribute = this.geometry.getAttribute('instanceIndex') as InstancedBufferAttribute;
    this.geometry.instanceCount = count;
    this.visible = count > 0;
    if (count === 0) return;
    attribute.clearUpdateRanges();
    attribute.addUpdateRange(0, count);
    attribute.needsUpdate = true;
  }

  override onBeforeRender(
    renderer: WebGLRenderer,
    scene: Scene,
    camera: Camera,
    geometry: BufferGeometry,
    material: ShaderMaterial,
    group: Group,
  ): void {
    this.source.onBeforeRender(renderer, scene, camera, geometry, material, group);
    const uniforms = this.material.uniforms;
    uniforms.instanceData.value = this.instanceData;
    uniforms.standInViewport.value.copy(renderer.getCurrentViewport(this.#viewport));
    uniforms.standInProjectionInverse.value.copy(camera.projectionMatrixInverse);
    this.material.uniformsNeedUpdate = true;
  }

  dispose(): void {
    this.geometry.dispose();
    this.instanceData.dispose();
    this.removeFromParent();
  }
}
