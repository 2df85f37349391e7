// The page's start-up around the show: the seeded random source, the keys,
// the music, the update ticker, the frame loop and the window's size.
import { Vector2 } from 'three';
import { exitProgram, inHost, saveScreenshot } from '../hostCommands';
import { SeededRandom } from '../city/seededRandom';
import { cameraPoseText } from '../playback/cameraPath';
import { showTimeline } from '../playback/showTimeline';
import type { FrameTimings } from '../render/core/frameTimings';
import { ClickToStart, startWhenAllowed } from './clickToStart';
import { createShow } from './createShow';
import { LoadingLine } from './loadingLine';
import { Screenshots } from './screenshots';
import { FrameReadout } from './frameReadout';
import { driveInRealTime, type DrivenShow, type ShowDriver, type ShowMoves } from './showDriver';
import { ShowMusic } from './showMusic';
import { ViewerControls } from './viewerControls';
import { drawingSize, viewerOptions } from './viewerOptions';

/** How long the first frame waits for the music, ms. */
const MUSIC_WAIT_MS = 5000;

/** Firefox tells whether a page may start audio on its own; not every browser does. */
type AutoplayPolicyNavigator = { getAutoplayPolicy?(type: 'audiocontext'): string };

export interface ShowPageOptions {
  /** Where the passes' run times go (the benchmark build keeps its own); the page's record when not given. */
  timings?: FrameTimings;
  /** What moves the show once built; real time when not given. */
  driver?: ShowDriver;
}

/**
 * Starts the show on `canvas`. The playback clock (showTimeline, with key-down
 * handler 1) and the shared materials were made while the script was
 * evaluated; everything from here on is drawn from the seeded sequence.
 */
export async function startShowPage(canvas: HTMLCanvasElement, options: ShowPageOptions = {}): Promise<void> {
  const seededRandom = new SeededRandom(123, 456, 789, 101112);
  // From here on every random draw on the page comes from the one seeded
  // sequence, three.js's object ids included, so the city depends on the
  // order in which the show constructs things.
  seededRandom.install();

  // Key-down handler 2: every key is logged; Escape ends the program.
  window.addEventListener('keydown', (event: KeyboardEvent) => {
    console.log('Key pressed:', event.key);
    if (event.key === 'Escape') {
      console.log('Exiting game...');
      // A refused exit is not reported: the promise only rejects.
      exitProgram(0).catch(() => {});
    }
  });

  const viewer = viewerOptions(window.location.search);
  const drawnSize = () => drawingSize(window.innerWidth, window.innerHeight, viewer.scale);
  const loading = new LoadingLine(document.body, 'velvor · building the city');
  // The music loads while the show is built; it needs nothing from the main thread once decoded.
  const music = new ShowMusic(showTimeline);
  music.muted = viewer.muted;
  const show = await createShow(canvas, showTimeline, {
    ...drawnSize(),
    random: () => Math.random(),
    timings: options.timings,
    onStep: (step) => (loading.text = `velvor · ${step}`),
  });
  // Music slower than this joins the clock where it is once it arrives.
  loading.text = 'velvor · loading the music';
  await Promise.race([music.loaded, new Promise((resolve) => setTimeout(resolve, MUSIC_WAIT_MS))]);
  // The frame of time 0 is drawn once before the clock starts, so the first
  // frame after the clock's start comes as fast as any other.
  show.warmUp();
  loading.remove();
  // That frame goes on screen now, and the clock starts with the next one:
  // the viewer sees the flight from its first pose as the music starts.
  await new Promise((resolve) => requestAnimationFrame(resolve));

  // The music follows the clock: it starts with the first frame's seek to 0,
  // moves with every seek, and drift between them is corrected.
  music.follow();
  showTimeline.addEventListener('seek', (event) => {
    console.log(event);
    music.start();
  });

  // Update ticker and frame loop.
  const readout = new FrameReadout(document.body);
  const drawnPixels = new Vector2();
  const { world, pipeline } = show;
  const driven: DrivenShow = {
    renderer: show.renderer,
    gBuffer: pipeline.targets.gBuffer,
    scenes: { city: world.scene, lights: world.lights, texts: world.texts },
    mainCamera: show.mainCamera,
    passes: pipeline.composer.passes,
    music,
    get randomDraws() {
      return seededRandom.draws;
    },
    renderFrame: () => {
      if (show.held) return;
      show.renderFrame();
      show.renderer.getDrawingBufferSize(drawnPixels);
      readout.frameDrawn(performance.now(), drawnPixels.x, drawnPixels.y);
    },
    tick: () => show.tick(),
    clock: showTimeline,
  };
  // In real time the first frame starts the clock. A browser that will not
  // start the music without a gesture gets a click first, so that picture and
  // music start together; the host starts at once. A driver that moves the
  // show itself (the capture) never asks.
  const where = { inHost: inHost(), autoplayPolicy: () => (navigator as AutoplayPolicyNavigator).getAutoplayPolicy?.('audiocontext') };
  const realTime = (moves: ShowMoves) =>
    void startWhenAllowed(music.context, where, () => driveInRealTime(moves), () => new ClickToStart(document.body));
  if (options.driver) options.driver(driven, realTime);
  else realTime(driven);

  // Pause, mute, the frame-time readout and screenshots.
  const screenshots = new Screenshots(show.world.frame, readout, () => show.redraw(), saveScreenshot);
  const controls = new ViewerControls(show, showTimeline, music, readout, screenshots);
  window.addEventListener('keydown', (event) => controls.onKey(event));

  // Drawn smaller than the window, the canvas is stretched over it.
  const fillWindow = () => {
    if (viewer.scale === 1) return;
    canvas.style.width = '100vw';
    canvas.style.height = '100vh';
  };
  fillWindow();
  // Resize and key-down handler 3.
  window.addEventListener('resize', () => {
    const { width, height } = drawnSize();
    show.resize(width, height);
    fillWindow();
  });
  window.addEventListener('keydown', (event: KeyboardEvent) => {
    if (event.key !== 'c') return;
    const text = cameraPoseText(showTimeline.currentTime, show.mainCamera.position, show.controls.target);
    navigator.clipboard.writeText(text).then(
      () => console.log('Copied to clipboard:', text),
      () => {},
    );
  });
}
