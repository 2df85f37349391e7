// Wall-clock playback clock. The position is derived from Date.now() at every
// read, so it keeps running while no frame is drawn and follows changes of the
// system time.

export interface PlaybackClockOptions {
  /** Length of a run in seconds; unbounded when not given. */
  duration?: number;
}

export interface SeekDetail {
  time: number;
}

export class PlaybackClock extends EventTarget {
  readonly duration: number;
  protected _paused = true;
  /** Position while paused, in seconds. */
  protected _currentTime = 0;
  /** While playing: the wall-clock instant (ms) at which position 0 would have been. */
  protected _startTime: number | null = null;
  protected _endTimeout: ReturnType<typeof setTimeout> | null = null;

  constructor(options: PlaybackClockOptions = {}) {
    super();
    this.duration = options.duration ?? Infinity;
  }

  get currentTime(): number {
    if (this._paused || this._startTime === null) return Math.min(this._currentTime, this.duration);
    return Math.min((Date.now() - this._startTime) / 1000, this.duration);
  }

  /** True while stopped, and also once a run has reached its end before the end timer fired. */
  get paused(): boolean {
    return this._paused || this.currentTime >= this.duration;
  }

  play(): void {
    if (!this._paused || this.currentTime >= this.duration) return;
    this._startTime = Date.now() - this._currentTime * 1000;
    this._currentTime = 0;
    this._paused = false;
    this.dispatchEvent(new Event('play'));
    this._setupEndTimeout();
  }

  pause(): void {
    if (this._paused || this._startTime === null) return;
    // Not limited to the duration here; reads limit it.
    this._currentTime = (Date.now() - this._startTime) / 1000;
    this._startTime = null;
    this._paused = true;
    this.dispatchEvent(new Event('pause'));
    this.cancelEndTimeout();
  }

  seek(time: number): void {
    if (typeof time !== 'number') throw new Error('Seek time must be a number');
    const target = Math.min(Math.max(time, 0), this.duration);
    if (this.paused) {
      this._paused = true;
      this._currentTime = target;
      this._startTime = null;
    } else {
      this._startTime = Date.now() - target * 1000;
    }
    this.dispatchEvent(new CustomEvent<SeekDetail>('seek', { detail: { time: target } }));
    if (!this.paused) this._setupEndTimeout();
  }

  protected _setupEndTimeout(): void {
    this.cancelEndTimeout();
    if (!Number.isFinite(this.duration)) return;
    this._endTimeout = setTimeout(() => {
      this._currentTime = this.duration;
      this._startTime = null;
      this._paused = true;
      this.dispatchEvent(new Event('end'));
    }, (this.duration - this.currentTime) * 1000);
  }

  private cancelEndTimeout(): void {
    if (this._endTimeout !== null) clearTimeout(this._endTimeout);
    this._endTimeout = null;
  }
}

export interface TimelineControllerOptions extends PlaybackClockOptions {
  /** Beats per minute; 120 when missing or 0. */
  bpm?: number;
  /** Space and Digit0 transport on the window; on unless exactly false. */
  keyboardListener?: boolean;
}

export class TimelineController extends PlaybackClock {
  readonly bpm: number;

  constructor(options?: TimelineControllerOptions) {
    super({ duration: options ? options.duration : 10 });
    this.bpm = options?.bpm || 120;
    if (options?.keyboardListener !== false) window.addEventListener('keydown', this.onKeyDown);
  }

  /** Transport by physical key: Space toggles (restarting a run that has ended), Digit0 stops at 0. */
  readonly onKeyDown = (event: KeyboardEvent): void => {
    if (event.code === 'Space') {
      event.preventDefault();
      if (this.paused) {
        if (this.currentTime >= this.duration) this.seek(0);
        this.play();
      } else {
        this.pause();
      }
    } else if (event.code === 'Digit0') {
      this.pause();
      this.seek(0);
    }
  };
}

/** Half beats since time 0; the beat counter handed to shaders as `u_time`. */
export function halfBeatIndex(timeline: { readonly currentTime: number; readonly bpm: number }): number {
  return Math.floor((2 * timeline.currentTime * timeline.bpm) / 60);
}
