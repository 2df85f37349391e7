// The four shared surface materials of the city. Each draws one instanced mesh
// and writes the geometry buffer like the standard variants do.
import { DataTexture, Matrix4, NearestFilter, type IUniform, type Texture } from 'three';
import { halfBeatIndex } from '../playback/playbackClock';
import { showTimeline } from '../playback/showTimeline';
import { OpaqueMaterial, type InstanceAttribute } from '../render/gBuffer';
import type { StandInShape } from '../render/standIn';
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

/** Stands in for the text image until the UI target exists, so no sampler reads nothing. */
export const blackTextImage: Texture = (() => {
  const texture = new DataTexture(new Uint8Array([0, 0, 0, 255]), 1, 1);
  texture.magFilter = NearestFilter;
  texture.minFilter = NearestFilter;
  texture.needsUpdate = true;
  return texture;
})();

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

  override onBeforeRender(): void {
    // The materials that flicker on the beat take the clock's half beats at every draw.
    const time = this.uniforms.u_time;
    if (time === undefined) return;
    time.value = halfBeatIndex(showTimeline);
    this.uniformsNeedUpdate = true;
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
