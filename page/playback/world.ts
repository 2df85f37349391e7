import {
  OrthographicCamera,
  PerspectiveCamera,
  Scene,
  type LoadingManager,
  type ShaderMaterial,
  type WebGLRenderer,
} from 'three';
import type { ISheet } from '@theatre/core';
import { END_POS, END_TARGET } from './cameraPath';
import type { FrameTime } from './frameTime';
import type { MainCamera } from './mainCamera';

/** Anything that moves by fixed steps; dt in seconds. */
export interface Entity {
  update(dt: number): void;
}

export type RenderListener = () => void;

/**
 * A material that projects the text image through the text camera. It declares
 * the 4×4 uniforms `textProjectionMatrix` and `textViewMatrix`, the sampler
 * `uiTexture` and the half-beat counter `u_time`.
 */
export type TextReadingMaterial = ShaderMaterial;

/** What the world reads from the city's modules, handed in by page start-up. */
export interface WorldLinks {
  /** The lamp, building and light-volume materials, in this order. */
  textReadingMaterials: readonly TextReadingMaterial[];
}

/** Hands the beat counter to materials that flicker on it; they upload it at their next draw. */
export function setHalfBeat(materials: readonly TextReadingMaterial[], halfBeat: number): void {
  for (const material of materials) {
    material.uniforms.u_time.value = halfBeat;
    material.uniformsNeedUpdate = true;
  }
}

/** The container handed to everything that builds or draws the scene. */
export class World {
  /** The city, drawn by the geometry pass. */
  readonly scene = new Scene();
  /** The light-volume meshes; the car-light volumes carry `carLights` in their user data. */
  readonly lights = new Scene();
  /** The 3D texts, drawn with `uiCamera` into the UI image. */
  readonly texts = new Scene();
  readonly entities: Entity[] = [];
  readonly onRenders: RenderListener[] = [];
  readonly renderer: WebGLRenderer;
  readonly mainCamera: MainCamera;
  /** Fixed at the camera path's end pose; windows, lamps and light volumes read the text image through it. */
  readonly textCamera: PerspectiveCamera;
  readonly sheet: ISheet;
  readonly loadingManager: LoadingManager;
  readonly uiCamera: OrthographicCamera;
  /** The materials that read the text image and flicker on the beat. */
  readonly textReadingMaterials: readonly TextReadingMaterial[];
  /** This frame's time, set by the show's root before the frame is drawn. */
  readonly frame: FrameTime = { time: 0, halfBeat: 0 };

  constructor(
    renderer: WebGLRenderer,
    mainCamera: MainCamera,
    sheet: ISheet,
    loadingManager: LoadingManager,
    links: WorldLinks,
  ) {
    this.renderer = renderer;
    this.mainCamera = mainCamera;
    this.textReadingMaterials = links.textReadingMaterials;
    this.textCamera = this.deriveTextCamera(mainCamera, links.textReadingMaterials);
    this.sheet = sheet;
    this.loadingManager = loadingManager;
    this.uiCamera = new OrthographicCamera(-1, 1, 1, -1, 0.1, 2000);
  }

  /** Advances every entity by dt seconds, in list order; the traffic moves the car bodies and the car-light volumes. */
  update(dt: number): void {
    for (const entity of this.entities) entity.update(dt);
  }

  /** Sets this frame's time and hands its half beat to the text-reading materials. */
  setFrameTime({ time, halfBeat }: FrameTime): void {
    this.frame.time = time;
    this.frame.halfBeat = halfBeat;
    setHalfBeat(this.textReadingMaterials, halfBeat);
  }

  addRenderListener(listener: RenderListener): void {
    this.onRenders.push(listener);
  }

  /** Runs the render listeners in registration order, once per frame before the pipeline draws. */
  onRender(): void {
    for (const listener of this.onRenders) listener();
  }

  /**
   * A copy of the main camera's projection standing at the path's end pose.
   * Its matrices are handed by reference to the text-reading materials and
   * never change afterwards, also not on resize.
   */
  deriveTextCamera(mainCamera: PerspectiveCamera, materials: readonly TextReadingMaterial[]): PerspectiveCamera {
    const camera = new PerspectiveCamera(mainCamera.fov, mainCamera.aspect, mainCamera.near, mainCamera.far);
    camera.position.copy(END_POS);
    camera.lookAt(END_TARGET);
    camera.updateMatrix();
    camera.updateProjectionMatrix();
    camera.updateMatrixWorld();
    for (const material of materials) {
      material.uniforms.textProjectionMatrix.value = camera.projectionMatrix;
      material.uniforms.textViewMatrix.value = camera.matrixWorldInverse;
      material.uniformsNeedUpdate = true;
      console.log('PROJECTION', camera.projectionMatrix);
      console.log('WORLD', camera.matrixWorldInverse);
    }
    return camera;
  }
}
