// What moves a built show, and the one door through which anything outside
// the page sees it. In the page, real time moves the show: the frame loop and
// the update ticker. A driver installed before the page's script (the
// deterministic capture, the browser probe) may take its place and call the
// two itself, so nothing has to patch the browser's timers; it reads the show
// through the view it is handed, so nothing has to patch three.js either.
import type { Scene, WebGLRenderer, WebGLRenderTarget } from 'three';
import type { Pass } from 'three/examples/jsm/postprocessing/Pass.js';
import type { MainCamera } from '../playback/mainCamera';
import { TICKER_PERIOD_MS } from '../playback/showFacts';
import type { MusicView } from './showMusic';

/** The world's scenes, as the passes draw them. */
export interface ShowScenes {
  /** The city and its traffic. */
  readonly city: Scene;
  /** The light volumes. */
  readonly lights: Scene;
  /** The texts of the UI image. */
  readonly texts: Scene;
}

/** What an observer may read of the built show: to be read, never changed. */
export interface ShowView {
  readonly renderer: WebGLRenderer;
  /** The five-attachment geometry buffer the passes share. */
  readonly gBuffer: WebGLRenderTarget;
  readonly scenes: ShowScenes;
  readonly mainCamera: MainCamera;
  /** The pipeline's passes in frame order. */
  readonly passes: readonly Pass[];
  /** The music as the listener hears it. */
  readonly music: MusicView;
  /** The playback clock: paused until the first frame starts it. */
  readonly clock: { readonly currentTime: number; readonly paused: boolean };
  /**
   * Values drawn so far from the page's seeded random source. The city, the
   * occlusion noise and kernel and every three.js object id come from it: a
   * different count at the same moment means that they moved.
   */
  readonly randomDraws: number;
}

/** What moves the show: a driver calls these two, or hands them to real time. */
export interface ShowMoves {
  readonly renderer: WebGLRenderer;
  /** Draws one frame at the clock's time. */
  renderFrame(): void;
  /** Advances the world by one update step. */
  tick(): void;
}

/** What a driver is handed once the show is built. */
export interface DrivenShow extends ShowView, ShowMoves {}

/**
 * Starts `show` moving. `realTime` is the page's own driver, for drivers that
 * only observe (they wrap the two calls and hand them on).
 */
export type ShowDriver = (show: DrivenShow, realTime: (moves: ShowMoves) => void) => void;

/** The page's own: the update ticker independent of frames and of the clock, the frame loop on the display's refresh. */
export function driveInRealTime(moves: ShowMoves): void {
  setInterval(() => moves.tick(), TICKER_PERIOD_MS);
  moves.renderer.setAnimationLoop(() => moves.renderFrame());
}

/** Where a driver installed before the page's script waits: `window.showDriver`. */
export interface DriverWindow {
  showDriver?: ShowDriver;
}
