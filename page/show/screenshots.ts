// "s": the host saves the window's picture, named after the time of the
// frame on screen. The frame is drawn once more first: WebKit's snapshot of
// a canvas that has not been drawn for a while (a held show) reads an older
// frame than the one on screen. The frame-time readout is taken down until
// the picture is saved, so that no screenshot holds it; one at a time.
import type { Toggleable } from './viewerControls';

export class Screenshots {
  private saving = false;

  constructor(
    /** The frame on screen: its show time in seconds. */
    private readonly frame: { readonly time: number },
    private readonly readout: Toggleable,
    /** Draws the frame on screen again, at its time. */
    private readonly redraw: () => void,
    private readonly save: (time: number) => Promise<void>,
  ) {}

  take(): void {
    if (this.saving) return;
    this.saving = true;
    const readoutShown = this.readout.shown;
    this.readout.shown = false;
    this.redraw();
    // A failure is the host's to report (on standard error); the show goes on.
    void this.save(this.frame.time)
      .catch(() => {})
      .finally(() => {
        if (readoutShown) this.readout.shown = true;
        this.saving = false;
      });
  }
}
