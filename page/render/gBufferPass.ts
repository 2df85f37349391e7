import {
  BackSide,
  GLSL3,
  LessEqualDepth,
  Matrix4,
  NoBlending,
  ShaderMaterial,
  type Scene,
  type WebGLRenderer,
  type WebGLRenderTarget,
} from 'three';
import type { MainCamera } from '../playback/mainCamera';
import { gBufferVariants } from './gBuffer';
import { offGeometry } from './geometryStencil';
import { skyGBufferFragmentShader, skyGBufferVertexShader } from './gBufferPass.glsl';
import { clearTarget, PipelinePass, skyBox } from './pipelinePass';

/** Writes the sky marking only where the stencil is still 0, keeping it 0. */
export const skyGBufferMaterial = new ShaderMaterial({
  name: 'Sky gbuffer',
  glslVersion: GLSL3,
  uniforms: { previousViewMatrix: { value: new Matrix4() } },
  vertexShader: skyGBufferVertexShader,
  fragmentShader: skyGBufferFragmentShader,
  side: BackSide,
  depthTest: true,
  depthFunc: LessEqualDepth,
  depthWrite: true,
  blending: NoBlending,
  ...offGeometry,
});

/**
 * Fills the geometry buffer from the main scene, then marks every pixel that
 * no geometry covers as sky. Afterwards the shared stencil is 1 exactly on
 * geometry. Ignores the composer buffers.
 */
export class GBufferPass extends PipelinePass {
  readonly scene: Scene;
  readonly camera: MainCamera;
  readonly gBuffer: WebGLRenderTarget;

  constructor(scene: Scene, camera: MainCamera, gBuffer: WebGLRenderTarget) {
    super('GBufferPass');
    this.scene = scene;
    this.camera = camera;
    this.gBuffer = gBuffer;
  }

  pass(renderer: WebGLRenderer): void {
    const camera = this.camera;
    renderer.setRenderTarget(this.gBuffer);
    clearTarget(renderer, true, true, true);

    for (const variant of gBufferVariants) variant.uniforms.previousViewMatrix.value.copy(camera.previousViewMatrix);
    renderer.render(this.scene, camera);

    // The box's back faces lie between far/2 and far·√3/2 from the camera:
    // inside the far plane, covering every pixel.
    skyGBufferMaterial.uniforms.previousViewMatrix.value.copy(camera.previousViewMatrix);
    skyBox.material = skyGBufferMaterial;
    skyBox.position.setFromMatrixPosition(camera.matrixWorld);
    skyBox.scale.setScalar(camera.far);
    renderer.render(skyBox, camera);
  }
}
