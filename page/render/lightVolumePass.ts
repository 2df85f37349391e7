import type { PerspectiveCamera, Scene, WebGLRenderer, WebGLRenderTarget } from 'three';
import { lightVolumeMaterial } from '../city/lightVolumeMaterial';
import { halfBeatIndex } from '../playback/playbackClock';
import { showTimeline } from '../playback/showTimeline';
import { clearTarget, PipelinePass } from './pipelinePass';

/**
 * Adds every point light of the `lights` scene into the light buffer: diffuse
 * into attachment 0, specular into attachment 1, only on geometry pixels
 * (stencil 1). Each light is an instanced sphere whose back faces cover the
 * pixels it shades; the shared light-volume material does the shading.
 */
export class LightVolumePass extends PipelinePass {
  readonly lightScene: Scene;
  readonly camera: PerspectiveCamera;
  readonly gBuffer: WebGLRenderTarget;
  readonly lightBuffer: WebGLRenderTarget;

  constructor(
    lightScene: Scene,
    camera: PerspectiveCamera,
    textCamera: PerspectiveCamera,
    gBuffer: WebGLRenderTarget,
    lightBuffer: WebGLRenderTarget,
  ) {
    super('LightVolumePass');
    this.needsSwap = false;
    this.lightScene = lightScene;
    this.camera = camera;
    this.gBuffer = gBuffer;
    this.lightBuffer = lightBuffer;

    const uniforms = lightVolumeMaterial.uniforms;
    uniforms.gColorAo.value = gBuffer.textures[0];
    uniforms.gNormalRoughness.value = gBuffer.textures[1];
    uniforms.gPositionMetalness.value = gBuffer.textures[2];
    // The fragments fetch the geometry buffer at their own pixel: the size of
    // the buffer, not of the window, which may have changed since.
    uniforms.u_resolution.value.set(gBuffer.width, gBuffer.height);
    // The same matrices the world handed over when it made the text camera.
    uniforms.textProjectionMatrix.value = textCamera.projectionMatrix;
    uniforms.textViewMatrix.value = textCamera.matrixWorldInverse;
  }

  pass(renderer: WebGLRenderer): void {
    renderer.setRenderTarget(this.lightBuffer);
    // The depth-stencil texture is shared: the stencil keeps the geometry mark.
    clearTarget(renderer, true, true, false);
    lightVolumeMaterial.uniforms.u_time.value = halfBeatIndex(showTimeline);
    renderer.render(this.lightScene, this.camera);
  }
}
