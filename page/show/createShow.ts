import { LoadingManager, type WebGLRenderer } from 'three';
import { MapControls } from 'three/addons/controls/MapControls.js';
import { getProject } from '@theatre/core';
import { cityWorldLinks, populateWorld } from '../city/populateWorld';
import { createTexts } from '../city/texts';
import { PROJECT_ID, SHEET_ID, storedProjectState } from '../playback/animationProject';
import { START_TARGET, applyCameraPath, cameraPathKeys } from '../playback/cameraPath';
import { type FrameTime, frameTimeOf } from '../playback/frameTime';
import { buildVectorTrack } from '../playback/keyframeTrack';
import { MainCamera } from '../playback/mainCamera';
import type { TimelineController } from '../playback/playbackClock';
import { WORLD_STEP } from '../playback/showFacts';
import { World } from '../playback/world';
import type { FrameTimings } from '../render/core/frameTimings';
import { requestEnvironmentFiles } from '../render/sky/environment';
import { createShowRenderer } from '../render/core/showRenderer';
import { buildPipeline, SHOW_IMAGES, type Pipeline } from './buildPipeline';

/** What the page connects to the frame loop, the update ticker and the window. */
export interface Show {
  readonly renderer: WebGLRenderer;
  readonly mainCamera: MainCamera;
  readonly world: World;
  /** Never updated per frame (the path sets the camera); their target is what the "c" key reports. */
  readonly controls: MapControls;
  readonly pipeline: Pipeline;
  /**
   * Draws the frame of time 0 without starting the clock, so that every
   * shader program, texture and buffer the frames need exists before the
   * first one; leaves nothing behind that the first frame would see.
   */
  warmUp(): void;
  /** While held, no frame is drawn and the world is not updated: the picture and the traffic stand still. */
  held: boolean;
  /** Draws one frame at the clock's time; a paused clock (stopped, run out, never started) restarts from 0. */
  renderFrame(): void;
  /** Advances the world by one update step. */
  tick(): void;
  /** Draws the frame on screen again at its own time, moving nothing (the camera, the clock and the world stay). */
  redraw(): void;
  /** Only the canvas and the main camera follow the window; everything else keeps its start-up size. */
  resize(width: number, height: number): void;
  /** Disposes of the pipeline and the controls; the renderer stays with its canvas. */
  dispose(): void;
}

export interface ShowSetup {
  /** The drawing surface's start-up size in CSS pixels. */
  width: number;
  height: number;
  /** The page's one random source (Math.random once seeded); the occlusion noise and kernel draw from it. */
  random: () => number;
  /** Where the passes' run times go; the page's own record when not given. */
  timings?: FrameTimings;
  /** Told what start-up does next, for a progress line. */
  onStep?: (step: string) => void;
}

/**
 * Builds the show on `canvas`, in the order that fixes every random draw:
 * animation sheet, renderer, main camera, world, city, texts, controls,
 * pipeline. Everything below reads time from the frame record the show
 * fills from `clock` at the start of each frame.
 */
export async function createShow(canvas: HTMLCanvasElement, clock: TimelineController, setup: ShowSetup): Promise<Show> {
  const { width, height, random, timings, onStep } = setup;
  // The build's environment maps are asked for first: the host unpacks them
  // while the city is generated.
  const environment = requestEnvironmentFiles(SHOW_IMAGES.environment);
  const loadingManager = new LoadingManager();
  // 1. Animation project and its sheet.
  const sheet = getProject(PROJECT_ID, { state: storedProjectState }).sheet(SHEET_ID);
  // 2. Renderer.
  const renderer = createShowRenderer(canvas, width, height);
  // 3. Main camera.
  const mainCamera = new MainCamera(width / height);
  // 4. World, which derives the text camera. The city hands over its
  // text-reading materials.
  const world = new World(renderer, mainCamera, sheet, loadingManager, cityWorldLinks);
  // 5. Camera-path tracks.
  const positionTrack = buildVectorTrack(cameraPathKeys('position'));
  const targetTrack = buildVectorTrack(cameraPathKeys('target'));
  // 6. City: generated, added to the world and converted for the geometry buffer.
  populateWorld(world);
  // 7. Texts, moved by a render listener.
  createTexts(world);
  // 8. Camera controls.
  const controls = new MapControls(mainCamera, canvas);
  controls.target.copy(START_TARGET);
  controls.enableDamping = true;
  // 9. Pipeline, the one wait of start-up: the sky image and the environment maps.
  onStep?.('preparing the light');
  const pipeline = await buildPipeline(world, { ...SHOW_IMAGES, environment, random, timings });

  /** Places the camera and the texts at `frame` and renders the pipeline. */
  const drawAt = (frame: FrameTime): void => {
    world.setFrameTime(frame);
    applyCameraPath(positionTrack, targetTrack, mainCamera, frame.time);
    world.onRender();
    pipeline.render();
  };

  const show: Show = {
    renderer,
    mainCamera,
    world,
    controls,
    pipeline,
    warmUp(): void {
      drawAt({ time: 0, halfBeat: 0 });
      pipeline.forgetPreviousFrame();
      // Drawn, not only asked for: the clock must not start while it draws.
      renderer.getContext().finish();
    },
    held: false,
    renderFrame(): void {
      if (show.held) return;
      if (clock.paused) {
        clock.seek(0);
        clock.play();
      }
      // The clock is read once: every part of the frame sees the same instant.
      drawAt(frameTimeOf(clock));
      // Rendering has brought the view matrix up to date.
      mainCamera.previousViewMatrix.copy(mainCamera.matrixWorldInverse);
    },
    tick(): void {
      if (!show.held) world.update(WORLD_STEP);
    },
    redraw(): void {
      world.onRender();
      pipeline.render();
    },
    resize(newWidth: number, newHeight: number): void {
      renderer.setSize(newWidth, newHeight);
      mainCamera.aspect = newWidth / newHeight;
      mainCamera.updateProjectionMatrix();
    },
    dispose(): void {
      pipeline.dispose();
      controls.dispose();
    },
  };
  return show;
}
