import { LoadingManager, WebGLRenderer } from 'three';
import { MapControls } from 'three/addons/controls/MapControls.js';
import { getProject } from '@theatre/core';
import { exitProgram } from './hostCommands';
import { cityWorldLinks, populateWorld } from './city/populateWorld';
import { SeededRandom } from './city/seededRandom';
import { createTexts } from './city/texts';
import { PROJECT_ID, SHEET_ID, storedProjectState } from './playback/animationProject';
import { START_TARGET, applyCameraPath, cameraPathKeys, cameraPoseText } from './playback/cameraPath';
import { buildVectorTrack } from './playback/keyframeTrack';
import { MainCamera } from './playback/mainCamera';
import { showTimeline } from './playback/showTimeline';
import { World } from './playback/world';
import { buildPipeline } from './render/pipeline';

// Shared objects made while the script is evaluated. The playback clock
// (showTimeline, with key-down handler 1) and the shared materials come with
// their modules.
const loadingManager = new LoadingManager();
const seededRandom = new SeededRandom(123, 456, 789, 101112);

// From here on every random draw on the page comes from the one seeded
// sequence, three.js's object ids included, so the city depends on the order
// in which things are constructed below.
Math.random = () => seededRandom.next();

/** Simulated seconds per world update. */
const WORLD_STEP = 0.05;
/** Below the platform's minimum, so the ticker fires every 4 ms. */
const TICKER_PERIOD_MS = 0.05;

// Key-down handler 2: every key is logged; Escape ends the program.
window.addEventListener('keydown', (event: KeyboardEvent) => {
  console.log('Key pressed:', event.key);
  if (event.key === 'Escape') {
    console.log('Exiting game...');
    void exitProgram(0);
  }
});

async function startPage(canvas: HTMLCanvasElement): Promise<void> {
  // 1. Animation project and its sheet.
  const sheet = getProject(PROJECT_ID, { state: storedProjectState }).sheet(SHEET_ID);

  // 2. Renderer: it never clears by itself, one pixel per CSS pixel.
  const renderer = new WebGLRenderer({
    canvas,
    powerPreference: 'high-performance',
    antialias: false,
    depth: true,
    stencil: true,
    logarithmicDepthBuffer: true,
    precision: 'highp',
  });
  renderer.autoClear = false;
  renderer.autoClearStencil = false;
  renderer.setSize(window.innerWidth, window.innerHeight);

  // 3. Main camera.
  const mainCamera = new MainCamera(window.innerWidth / window.innerHeight);

  // 4. World, which derives the text camera.
  // The city hands over its lamp, building and light-volume materials and the car-light positions.
  const world = new World(renderer, mainCamera, sheet, loadingManager, cityWorldLinks);

  // 5. Camera-path tracks.
  const positionTrack = buildVectorTrack(cameraPathKeys('position'));
  const targetTrack = buildVectorTrack(cameraPathKeys('target'));

  // 6. City: generated, added to the world and converted for the geometry buffer.
  populateWorld(world);

  // 7. Texts, moved by a render listener.
  createTexts(world);

  // 8. Camera controls. Never updated per frame: the path sets the camera;
  // their target is what the "c" key reports.
  const controls = new MapControls(mainCamera, canvas);
  controls.target.copy(START_TARGET);
  controls.enableDamping = true;

  // 9. Pipeline, the one wait of start-up: the sky image and the environment maps.
  const composer = await buildPipeline(world);

  // 10. Music; it only follows the clock's seeks.
  const music = new Audio('./deduv.mp3');
  music.loop = false;
  music.volume = 1;
  music.play().catch((error: unknown) => console.log('Failed to play audio:', error));

  // 11. Music follows seeks.
  showTimeline.addEventListener('seek', (event) => {
    console.log(event);
    music.currentTime = showTimeline.currentTime;
  });

  // 12. Update ticker, independent of frames and of the clock.
  setInterval(() => world.update(WORLD_STEP), TICKER_PERIOD_MS);

  // 13. Frame loop.
  const renderFrame = (): void => {
    // A paused clock (stopped by a key, run out, never started) restarts from 0.
    if (showTimeline.paused) {
      showTimeline.seek(0);
      showTimeline.play();
    }
    applyCameraPath(positionTrack, targetTrack, mainCamera);
    world.onRender();
    composer.render();
    // Rendering has brought the view matrix up to date.
    mainCamera.previousViewMatrix.copy(mainCamera.matrixWorldInverse);
  };
  renderer.setAnimationLoop(renderFrame);

  // 14. Resize and key-down handler 3. Only the canvas and the main camera
  // follow the window; everything else keeps its start-up size.
  window.addEventListener('resize', () => {
    const width = window.innerWidth;
    const height = window.innerHeight;
    renderer.setSize(width, height);
    mainCamera.aspect = width / height;
    mainCamera.updateProjectionMatrix();
  });
  window.addEventListener('keydown', (event: KeyboardEvent) => {
    if (event.key !== 'c') return;
    const text = cameraPoseText(showTimeline.currentTime, mainCamera.position, controls.target);
    navigator.clipboard.writeText(text).then(
      () => console.log('Copied to clipboard:', text),
      () => {},
    );
  });
}

const canvas = document.getElementById('canvas');
if (canvas instanceof HTMLCanvasElement) void startPage(canvas);
