import { Color, type OrthographicCamera, type Scene, type WebGLRenderer, type WebGLRenderTarget } from 'three';
import { cameraPathKeys, sampleScalarTrack } from '../../playback/cameraPath';
import type { FrameTime } from '../../playback/frameTime';
import { buildScalarTrack, type KeyframeTrack } from '../../playback/keyframeTrack';
import { clearTarget } from '../core/clearTarget';
import { PipelinePass } from '../core/pipelinePass';

/**
 * Draws the texts with the UI camera into the UI target over the animated
 * background colour. First pass of the frame; every later reader of
 * `uiTexture` sees this frame's image. Shares its name with the geometry pass.
 */
export class TextLayerPass extends PipelinePass {
  readonly texts: Scene;
  readonly uiCamera: OrthographicCamera;
  readonly uiTarget: WebGLRenderTarget;
  readonly #frame: Readonly<FrameTime>;
  // Private, so that the animation sheet sees no colour or track on this pass.
  readonly #backgroundTrack: KeyframeTrack = buildScalarTrack(cameraPathKeys('bgFlicker'));
  readonly #background = new Color();

  constructor(texts: Scene, uiCamera: OrthographicCamera, uiTarget: WebGLRenderTarget, frame: Readonly<FrameTime>) {
    super('GBufferPass');
    this.texts = texts;
    this.uiCamera = uiCamera;
    this.uiTarget = uiTarget;
    this.#frame = frame;
  }

  pass(renderer: WebGLRenderer): void {
    // The target is set first: the renderer converts a clear colour for the
    // canvas to sRGB, but keeps it linear for a render target.
    renderer.setRenderTarget(this.uiTarget);
    // The track interpolates the number itself; its integer part is an sRGB 0xRRGGBB.
    this.#background.setHex(Math.floor(sampleScalarTrack(this.#backgroundTrack, this.#frame.time)));
    renderer.setClearColor(this.#background, 1);
    clearTarget(renderer, true, true, true);
    renderer.setClearColor(0x000000, 1);
    renderer.render(this.texts, this.uiCamera);
  }
}
