// The keys a viewer reaches for beyond the show's own (Escape, Space, 0, "c"):
// "p" holds the whole show (picture, clock, music and traffic) and lets it go
// on from the same moment; "m" silences the music; F1 shows the frame-time
// readout; "s" saves a screenshot. Space and 0 still restart the show, also
// while it is held. F11 and "f" (full screen) are the host's: the page never
// sees them.

/** What holding the show stops: its frames and its update ticker. */
export interface Holdable {
  held: boolean;
}

/** The playback clock as the controls drive it. */
export interface HeldClock {
  readonly paused: boolean;
  pause(): void;
  play(): void;
  seek(time: number): void;
}

export interface Mutable {
  muted: boolean;
}

export interface Toggleable {
  shown: boolean;
}

export interface ScreenshotTaker {
  take(): void;
}

export class ViewerControls {
  constructor(
    private readonly show: Holdable,
    private readonly clock: HeldClock,
    private readonly music: Mutable,
    private readonly readout: Toggleable,
    private readonly screenshots: ScreenshotTaker,
  ) {}

  /** Handles a key-down; registered after the clock's own transport, so it sees the clock as that left it. */
  onKey(event: Pick<KeyboardEvent, 'key' | 'code' | 'preventDefault'> & { readonly repeat?: boolean }): void {
    if (event.key === 'p') this.toggleHold();
    else if (event.key === 's') {
      // A held key takes one picture, not one per repeat.
      if (!event.repeat) this.screenshots.take();
    }
    else if (event.key === 'm') this.music.muted = !this.music.muted;
    else if (event.key === 'F1') {
      event.preventDefault();
      this.readout.shown = !this.readout.shown;
    } else if ((event.code === 'Space' || event.code === 'Digit0') && this.show.held) {
      // A restart lets go of the hold: the show starts again from 0.
      this.show.held = false;
      this.clock.seek(0);
      if (event.code === 'Space' && this.clock.paused) this.clock.play();
    }
  }

  private toggleHold(): void {
    if (this.show.held) {
      this.show.held = false;
      this.clock.play();
    } else {
      this.show.held = true;
      this.clock.pause();
    }
  }
}
