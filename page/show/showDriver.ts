// What moves a built show: its frame loop and its update ticker. In the page
// that is real time; a driver installed before the page's script (the
// deterministic capture, the browser probe) may take its place and call the
// two itself, so nothing has to patch the browser's timers.
import type { WebGLRenderer } from 'three';
import type { MusicView } from './showMusic';

/** Below the platform's minimum, so the ticker fires every 4 ms. */
export const TICKER_PERIOD_MS = 0.05;

/** What a driver is handed once the show is built. */
export interface DrivenShow {
  readonly renderer: WebGLRenderer;
  /** Draws one frame at the clock's time. */
  renderFrame(): void;
  /** Advances the world by one update step. */
  tick(): void;
  /** The music as the listener hears it. */
  readonly music: MusicView;
  /** The playback clock: paused until the first frame starts it. */
  readonly clock: { readonly currentTime: number; readonly paused: boolean };
}

/**
 * Starts `show` moving. `realTime` is the page's own driver, for drivers that
 * only observe (they wrap the two calls and hand the show on).
 */
export type ShowDriver = (show: DrivenShow, realTime: (show: DrivenShow) => void) => void;

/** The page's own: the update ticker independent of frames and of the clock, the frame loop on the display's refresh. */
export function driveInRealTime(show: DrivenShow): void {
  setInterval(() => show.tick(), TICKER_PERIOD_MS);
  show.renderer.setAnimationLoop(() => show.renderFrame());
}

/** Where a driver installed before the page's script waits: `window.showDriver`. */
export interface DriverWindow {
  showDriver?: ShowDriver;
}
