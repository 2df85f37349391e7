// The page's start-up around the show: the seeded random source, the keys,
// the music, the update ticker, the frame loop and the window's size.
import { exitProgram } from '../hostCommands';
import { SeededRandom } from '../city/seededRandom';
import { cameraPoseText } from '../playback/cameraPath';
import { showTimeline } from '../playback/showTimeline';
import type { FrameTimings } from '../render/pipelinePass';
import { createShow } from './createShow';
import { driveInRealTime, type ShowDriver } from './showDriver';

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
  Math.random = () => seededRandom.next();

  // Key-down handler 2: every key is logged; Escape ends the program.
  window.addEventListener('keydown', (event: KeyboardEvent) => {
    console.log('Key pressed:', event.key);
    if (event.key === 'Escape') {
      console.log('Exiting game...');
      void exitProgram(0);
    }
  });

  const show = await createShow(canvas, showTimeline, {
    width: window.innerWidth,
    height: window.innerHeight,
    random: () => Math.random(),
    timings: options.timings,
  });

  // Music; it only follows the clock's seeks.
  const music = new Audio('./deduv.mp3');
  music.loop = false;
  music.volume = 1;
  music.play().catch((error: unknown) => console.log('Failed to play audio:', error));
  showTimeline.addEventListener('seek', (event) => {
    console.log(event);
    music.currentTime = showTimeline.currentTime;
  });

  // Update ticker and frame loop.
  if (options.driver) options.driver(show, driveInRealTime);
  else driveInRealTime(show);

  // Resize and key-down handler 3.
  window.addEventListener('resize', () => show.resize(window.innerWidth, window.innerHeight));
  window.addEventListener('keydown', (event: KeyboardEvent) => {
    if (event.key !== 'c') return;
    const text = cameraPoseText(showTimeline.currentTime, show.mainCamera.position, show.controls.target);
    navigator.clipboard.writeText(text).then(
      () => console.log('Copied to clipboard:', text),
      () => {},
    );
  });
}
