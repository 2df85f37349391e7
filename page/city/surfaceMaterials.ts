// The four shared surface materials of the city. Each draws one instanced mesh
// and writes the geometry buffer like the standard variants do.
import { Matrix4, type IUniform } from 'three';
import { blackTextImage } from '../render/text/blackTextImage';
import { OpaqueMaterial, type InstanceAttribute } from '../render/gbuffer/gBuffer';
import type { StandInShape } from '../render/gbuffer/standIn';
import {
  buildingFragmentShader,
  buildingInstanceAttributes,
  buildingVertexShader,
  gridFragmentShader,
  gridInstanceAttributes,
  gridVertexShader,
  lampFragmentShader,
  lampInstanceAttributes,
  lampVertexShader,
  roadFragmentShader,
  roadInstanceAttributes,
  roadVertexShader,
} from './surfaceMaterials.glsl';

/** An instanced city surface: no per-object keys, its own per-instance attribute list. */
export class CitySurfaceMaterial extends OpaqueMaterial {
  constructor(
    name: string,
    vertexShader: string,
    fragmentShader: string,
    instanceAttributes: readonly InstanceAttribute[],
    uniforms: Record<string, IUniform> = {},
    standInShapes: readonly StandInShape[] = [],
  ) {
    super(
      { name, vertexShader, fragmentShader, defines: { USE_INSTANCING: '' }, uniforms },
      [],
      instanceAttributes,
      standInShapes,
    );
  }
}

function textUniforms(): Record<string, IUniform> {
  return {
    u_time: { value: 0 },
    uiTexture: { value: blackTextImage },
    textProjectionMatrix: { value: new Matrix4() },
    textViewMatrix: { value: new Matrix4() },
  };
}

/** Bulbs far enough away to cover under two pixels are drawn as exact spheres on screen quads. */
export const lampMaterial = new CitySurfaceMaterial(
  'LampMaterial',
  lampVertexShader,
  lampFragmentShader,
  lampInstanceAttributes,
  textUniforms(),
  ['sphere'],
);

export const buildingMaterial = new CitySurfaceMaterial(
  'BuildingMaterial',
  buildingVertexShader,
  buildingFragmentShader,
  buildingInstanceAttributes,
  textUniforms(),
);

export const gridMaterial = new CitySurfaceMaterial('GridMaterial', gridVertexShader, gridFragmentShader, gridInstanceAttributes);

export const roadMaterial = new CitySurfaceMaterial('RoadMaterial', roadVertexShader, roadFragmentShader, roadInstanceAttributes);
