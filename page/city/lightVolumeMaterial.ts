// The one material of the instanced light volumes: additive, back faces only,
// shading only where the geometry pass left stencil 1. Per instance it reads
// `instanceMatrix`, `color`, `intensity` and `flickerIntensity`.
import {
  AdditiveBlending,
  BackSide,
  GLSL3,
  Matrix4,
  ShaderMaterial,
  Vector2,
} from 'three';
import { onGeometry } from '../render/geometryStencil';
import { lightVolumeFragmentShader, lightVolumeVertexShader } from './lightVolumeMaterial.glsl';
import { blackTextImage } from './surfaceMaterials';

/** Shared by both light sets; the light-volume pass binds its G-buffer inputs and sets `u_time`. */
export const lightVolumeMaterial = new ShaderMaterial({
  name: 'LightVolumeMaterial',
  glslVersion: GLSL3,
  vertexShader: lightVolumeVertexShader,
  fragmentShader: lightVolumeFragmentShader,
  defines: { USE_INSTANCING: '' },
  uniforms: {
    gColorAo: { value: null },
    gNormalRoughness: { value: null },
    gPositionMetalness: { value: null },
    u_resolution: { value: new Vector2() },
    u_time: { value: 0 },
    uiTexture: { value: blackTextImage },
    textProjectionMatrix: { value: new Matrix4() },
    textViewMatrix: { value: new Matrix4() },
  },
  side: BackSide,
  blending: AdditiveBlending,
  depthTest: false,
  depthWrite: false,
  ...onGeometry,
});
