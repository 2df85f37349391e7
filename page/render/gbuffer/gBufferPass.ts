import {
  BackSide,
  type InstancedMesh,
  GLSL3,
  type Mesh,
  LessEqualDepth,
  Matrix4,
  NoBlending,
  ShaderMaterial,
  type Scene,
  type WebGLRenderer,
  type WebGLRenderTarget,
} from 'three';
import type { MainCamera } from '../../playback/mainCamera';
import { gBufferVariants } from './gBuffer';
import { offGeometry } from '../core/geometryStencil';
import { InstanceCulling } from './instanceCulling';
import { InstanceVisibility, type StandInView } from './instanceVisibility';
import type { StandInMaterial, StandInShape } from './standIn';
import { skyGBufferFragmentShader, skyGBufferVertexShader } from './gBufferPass.glsl';
import { clearTarget } from '../core/clearTarget';
import { TriangleBudget } from './triangleBudget';
import { PipelinePass } from '../core/pipelinePass';
import { skyBox } from './skyBox';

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
 * What the geometry pass culls per instance: an instanced mesh marked
 * `staticInstances` in its user data (its instances never move), and the
 * shape its stand-ins draw if its user data names one in `standInShape`.
 */
function findStaticInstances(scene: Scene): InstanceVisibility[] {
  const found: InstanceVisibility[] = [];
  scene.traverse((node) => {
    if (!(node as InstancedMesh).isInstancedMesh || node.userData.staticInstances !== true) return;
    const mesh = node as InstancedMesh;
    const shape = (mesh.userData.standInShape as StandInShape | undefined) ?? null;
    const standIns = (mesh.material as { standIns?: Partial<Record<StandInShape, StandInMaterial>> }).standIns;
    const material = shape !== null ? (standIns?.[shape] ?? null) : null;
    found.push(new InstanceVisibility(mesh, material !== null ? shape : null, material));
  });
  return found;
}

/**
 * Triangles the geometry pass lets a software rasteriser hold at once. Such
 * a rasteriser keeps every binned triangle, with its interpolants, until it
 * has drawn it: the city's large instanced draws, issued back to back, would
 * hold several tens of MiB of them. Once the draws since the last wait have
 * issued this many, the pass waits for the GPU before the next draw.
 */
export const TRIANGLES_PER_WAIT = 16384;

/**
 * Fills the geometry buffer from the main scene, then marks every pixel that
 * no geometry covers as sky. Afterwards the shared stencil is 1 exactly on
 * geometry. Ignores the composer buffers. The static instanced meshes present
 * at its first frame draw only their instances in view, the tiny bulbs and
 * poles among them as stand-ins.
 */
export class GBufferPass extends PipelinePass {
  readonly scene: Scene;
  readonly camera: MainCamera;
  readonly gBuffer: WebGLRenderTarget;
  readonly #culling = new InstanceCulling();
  readonly #view: StandInView = { view: new Matrix4(), projection: new Matrix4(), focalPixels: 0, near: 0, width: 0, height: 0 };
  #instances: InstanceVisibility[] | null = null;
  readonly #waits = new TriangleBudget(TRIANGLES_PER_WAIT);
  #drawsWatched = false;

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
    this.#chooseInstances(camera);
    // A software rasteriser keeps every binned triangle until it has drawn
    // it; letting the previous frame finish first holds one frame's worth.
    renderer.getContext().finish();
    this.#watchDraws();
    // The count starts again with this draw of the scene, unless whoever
    // reads the renderer's figures has them add up over the frame.
    this.#waits.start(renderer.info.autoReset ? 0 : renderer.info.render.triangles);
    renderer.render(this.scene, camera);

    // The box's back faces lie between far/2 and far·√3/2 from the camera:
    // inside the far plane, covering every pixel.
    skyGBufferMaterial.uniforms.previousViewMatrix.value.copy(camera.previousViewMatrix);
    skyBox.material = skyGBufferMaterial;
    skyBox.position.setFromMatrixPosition(camera.matrixWorld);
    skyBox.scale.setScalar(camera.far);
    renderer.render(skyBox, camera);
  }

  /**
   * After each draw of a mesh present at the first frame, waits for the GPU
   * once the triangles issued since the last wait reach TRIANGLES_PER_WAIT.
   * The draws, their order and their results stay as they are.
   */
  #watchDraws(): void {
    if (this.#drawsWatched) return;
    this.#drawsWatched = true;
    const afterDraw = (renderer: WebGLRenderer): void => {
      if (this.#waits.spend(renderer.info.render.triangles)) renderer.getContext().finish();
    };
    this.scene.traverse((node) => {
      if (!(node as Mesh).isMesh) return;
      const own = node.onAfterRender;
      node.onAfterRender = function (renderer, ...rest) {
        own.call(this, renderer, ...rest);
        afterDraw(renderer);
      };
    });
  }

  /** Culls the static instances against the camera's frustum and picks the stand-ins at the buffer's size. */
  #chooseInstances(camera: MainCamera): void {
    this.#instances ??= findStaticInstances(this.scene).map((instances) => this.own(instances));
    if (this.#instances.length === 0) return;
    // What renderer.render would do first: the culling needs the current view.
    if (camera.parent === null && camera.matrixWorldAutoUpdate) camera.updateMatrixWorld();
    this.#culling.setCamera(camera);
    const projection = camera.projectionMatrix.elements;
    const view = this.#view;
    view.view.copy(camera.matrixWorldInverse);
    view.focalPixels = 0.5 * Math.max(projection[0] * this.gBuffer.width, projection[5] * this.gBuffer.height);
    view.near = camera.near;
    view.projection.copy(camera.projectionMatrix);
    view.width = this.gBuffer.width;
    view.height = this.gBuffer.height;
    for (const instances of this.#instances) instances.update(this.#culling, view);
  }
}
