// A small overlay with the frames per second, the last frame's time and the
// size the show is drawn at. It sits over the canvas, so the canvas (all a
// capture or a video reads) never holds it.

/** Frames per second are counted over this long a window, ms. */
const WINDOW_MS = 1000;

export class FrameReadout {
  private readonly element: HTMLDivElement;
  private readonly frameTimes: number[] = [];
  private isShown = false;

  constructor(private readonly parent: HTMLElement) {
    this.element = document.createElement('div');
    this.element.className = 'frame-readout';
  }

  get shown(): boolean {
    return this.isShown;
  }

  set shown(value: boolean) {
    this.isShown = value;
    if (value) this.parent.append(this.element);
    else this.element.remove();
  }

  /** Counts a frame that has just been drawn at `width` × `height`. */
  frameDrawn(now: number, width: number, height: number): void {
    this.frameTimes.push(now);
    while (this.frameTimes.length > 2 && now - this.frameTimes[0] > WINDOW_MS) this.frameTimes.shift();
    if (this.isShown) this.element.textContent = readoutText(this.frameTimes, width, height);
  }
}

/** "2.4 fps · 412 ms · 1280 × 720": rate over the window, the last interval, the drawing size. */
export function readoutText(frameTimes: readonly number[], width: number, height: number): string {
  const size = `${width} × ${height}`;
  if (frameTimes.length < 2) return `– fps · – ms · ${size}`;
  const span = frameTimes[frameTimes.length - 1] - frameTimes[0];
  const last = frameTimes[frameTimes.length - 1] - frameTimes[frameTimes.length - 2];
  const fps = ((frameTimes.length - 1) * 1000) / span;
  return `${fps.toFixed(1)} fps · ${Math.round(last)} ms · ${size}`;
}
