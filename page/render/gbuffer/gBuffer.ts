import {
  AlwaysStencilFunc,
  Color,
  FrontSide,
  GLSL3,
  LessEqualDepth,
  Matrix4,
  NoBlending,
  ReplaceStencilOp,
  ShaderMaterial,
  type IUniform,
  type Material,
  type Mesh,
  type Object3D,
  type ShaderMaterialParameters,
} from 'three';
import { gBufferFragmentShader, gBufferVertexShader } from './gBuffer.glsl';
import { defaultInstanceAttributes, type InstanceAttribute } from './instanceAttributes';
import { StandInMaterial, type StandInShape } from './standIn';

// Opaque surfaces are drawn once into the five-attachment geometry buffer:
//   0 gColorAo            base colour (linear), ambient occlusion
//   1 gNormalRoughness    view-space unit normal, roughness
//   2 gPositionMetalness  view-space position, metalness
//   3 gEmission           emitted radiance x intensity, 0
//   4 gVelocity           NDC motion (current - previous), 0, 0
// Standard materials are replaced by one of 32 shared variants; custom shader
// materials write the same outputs themselves and keep their material.

export { defaultInstanceAttributes, type InstanceAttribute } from './instanceAttributes';

/** Render state shared by every opaque material: each pixel it touches gets stencil 1. */
export const opaqueRenderState = {
  side: FrontSide,
  depthTest: true,
  depthFunc: LessEqualDepth,
  depthWrite: true,
  blending: NoBlending,
  stencilWrite: true,
  stencilFunc: AlwaysStencilFunc,
  stencilRef: 1,
  stencilFuncMask: 0xff,
  stencilWriteMask: 0xff,
  stencilFail: ReplaceStencilOp,
  stencilZFail: ReplaceStencilOp,
  stencilZPass: ReplaceStencilOp,
} as const satisfies ShaderMaterialParameters;

/**
 * A GLSL ES 3.00 material that writes the five geometry-buffer outputs with
 * the opaque render state. `materialKeys` name the uniforms that conversion
 * fills per object from the mesh's original material; `instanceAttributes`
 * tell the instancing builder which per-instance values to gather.
 * `standInShapes` are the shapes whose small instances the geometry pass may
 * draw as stand-ins of this material; their materials are made right after
 * this one, so that the renderer, which orders draws by material, draws them
 * next to it.
 */
export class OpaqueMaterial extends ShaderMaterial {
  readonly materialKeys: readonly string[];
  readonly instanceAttributes: readonly InstanceAttribute[];
  /** What a draw uses for a key that the object's material lacked. */
  readonly keyDefaults: Readonly<Record<string, unknown>>;
  readonly standIns: Readonly<Partial<Record<StandInShape, StandInMaterial>>>;

  constructor(
    parameters: ShaderMaterialParameters = {},
    materialKeys: readonly string[] = [],
    instanceAttributes: readonly InstanceAttribute[] = defaultInstanceAttributes,
    standInShapes: readonly StandInShape[] = [],
  ) {
    super({ ...parameters, ...opaqueRenderState, glslVersion: GLSL3 });
    this.uniforms.previousWorldMatrix ??= { value: new Matrix4() };
    this.uniforms.previousViewMatrix ??= { value: new Matrix4() };
    this.materialKeys = materialKeys;
    this.instanceAttributes = instanceAttributes;
    this.keyDefaults = Object.fromEntries(materialKeys.map((key) => [key, this.uniforms[key]?.value]));
    this.standIns = Object.fromEntries(
      standInShapes.map((shape) => [shape, new StandInMaterial(this, shape, opaqueRenderState)]),
    );
  }
}

/** Index of the variant for the five flags; instancing is the high bit. */
export function gBufferVariantKey(
  map: boolean,
  normalMap: boolean,
  ormMap: boolean,
  emissionMap: boolean,
  instancing: boolean,
): number {
  return 16 * +instancing + 8 * +map + 4 * +normalMap + 2 * +ormMap + +emissionMap;
}

function createVariant(map: boolean, normalMap: boolean, ormMap: boolean, emissionMap: boolean, instancing: boolean): OpaqueMaterial {
  const defines: Record<string, string> = {};
  const uniforms: Record<string, IUniform> = {};
  const keys: string[] = [];
  const addKey = (name: string, value: unknown): void => {
    uniforms[name] = { value };
    keys.push(name);
  };

  if (map) {
    defines.USE_MAP = '';
    addKey('map', null);
  } else {
    addKey('color', new Color(1, 1, 1));
  }
  if (normalMap) {
    defines.USE_NORMAL_MAP = '';
    addKey('normalMap', null);
  }
  if (ormMap) {
    defines.USE_ORM_MAP = '';
    addKey('roughnessMap', null);
  } else {
    addKey('roughness', 0.001);
    addKey('metalness', 0);
  }
  if (emissionMap) {
    defines.USE_EMISSION_MAP = '';
    addKey('emissiveMap', null);
  } else {
    addKey('emissive', new Color(1, 1, 1));
  }
  if (instancing) defines.USE_INSTANCING = '';
  addKey('emissiveIntensity', 1);
  uniforms.previousWorldMatrix = { value: new Matrix4() };
  uniforms.previousViewMatrix = { value: new Matrix4() };

  // The instanced variant without maps can draw small spheres and cylinders as stand-ins.
  const mapless = !map && !normalMap && !ormMap && !emissionMap;
  return new OpaqueMaterial(
    {
      name: Object.keys(defines).join(', '),
      defines,
      uniforms,
      vertexShader: gBufferVertexShader,
      fragmentShader: gBufferFragmentShader,
    },
    keys,
    defaultInstanceAttributes,
    instancing && mapless ? ['sphere', 'cylinder'] : [],
  );
}

function createGBufferVariants(): OpaqueMaterial[] {
  const variants: OpaqueMaterial[] = [];
  for (const map of [false, true]) {
    for (const normalMap of [false, true]) {
      for (const ormMap of [false, true]) {
        for (const emissionMap of [false, true]) {
          for (const instancing of [false, true]) {
            variants[gBufferVariantKey(map, normalMap, ormMap, emissionMap, instancing)] = createVariant(
              map,
              normalMap,
              ormMap,
              emissionMap,
              instancing,
            );
          }
        }
      }
    }
  }
  return variants;
}

/** The 32 shared standard opaque materials, indexed by `gBufferVariantKey`. Programs compile on first draw. */
export const gBufferVariants: readonly OpaqueMaterial[] = createGBufferVariants();

console.log(
  'G-Buffer shader variants',
  gBufferVariants.map((variant, key) => ({ key, name: variant.name, materialKeys: variant.materialKeys.join(', ') })),
);

/** Values that conversion keeps per object; the pre-draw hook loads them into the shared material. */
export class GBufferObjectData {
  materialValues?: Record<string, unknown>;

  constructor(private readonly object: Object3D) {}

  /**
   * The object's own world matrix: objects count as static, so only camera
   * motion enters the velocity. Read when asked, so that recording it does not
   * make the matrices of nodes that are never drawn.
   */
  get previousWorldMatrix(): Matrix4 {
    return this.object.matrixWorld;
  }
}

type StandardLikeMaterial = Material & {
  isMeshStandardMaterial: true;
  map: unknown;
  normalMap: unknown;
  roughnessMap: unknown;
  emissiveMap: unknown;
};

const isStandardMaterial = (material: Material): material is StandardLikeMaterial =>
  (material as Partial<StandardLikeMaterial>).isMeshStandardMaterial === true;

const isInstanced = (mesh: Mesh): boolean =>
  (mesh as { isInstancedMesh?: boolean }).isInstancedMesh === true ||
  (mesh.geometry as { isInstancedBufferGeometry?: boolean }).isInstancedBufferGeometry === true ||
  Boolean(mesh.userData.instanced);

function targetMaterial(mesh: Mesh): ShaderMaterial {
  const material = mesh.material;
  if (Array.isArray(material)) throw new Error('Unsupported material type Array');
  if (isStandardMaterial(material)) {
    return gBufferVariants[
      gBufferVariantKey(
        material.map != null,
        material.normalMap != null,
        material.roughnessMap != null,
        material.emissiveMap != null,
        isInstanced(mesh),
      )
    ];
  }
  if ((material as ShaderMaterial).isShaderMaterial) return material as ShaderMaterial;
  throw new Error(`Unsupported material type ${material.type}`);
}

const materialKeysOf = (material: ShaderMaterial): readonly string[] =>
  (material as Partial<OpaqueMaterial>).materialKeys ?? [];

/**
 * Gives a scene node its geometry-buffer material. Standard (physically based)
 * materials become the shared variant of their maps and instancing; custom
 * shader materials stay. The values of the variant's keys are kept with the
 * object and loaded into the shared material right before each of its draws.
 */
export function convertToGBufferMaterial(object: Object3D): void {
  const data = new GBufferObjectData(object);
  object.userData.gBuffer = data;

  if ((object as Mesh).isMesh !== true) return;
  const mesh = object as Mesh;
  const target = targetMaterial(mesh);
  const source = mesh.material as unknown as Record<string, unknown>;

  const keys = materialKeysOf(target);
  const values: Record<string, unknown> = {};
  for (const key of keys) {
    if (key in source) values[key] = source[key];
    else console.warn(`Object missing property ${key}`, object);
  }
  data.materialValues = values;

  mesh.material = target;
  const defaults = (target as Partial<OpaqueMaterial>).keyDefaults ?? {};
  const uniforms = target.uniforms;
  mesh.onBeforeRender = () => {
    uniforms.previousWorldMatrix?.value.copy(data.previousWorldMatrix);
    for (const key of keys) {
      if (!uniforms[key]) continue;
      uniforms[key].value = key in values ? values[key] : defaults[key];
    }
    target.uniformsNeedUpdate = true;
  };
}
