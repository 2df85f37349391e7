import { TimelineController } from './playbackClock';

// The show's one playback clock: a 60 s run at 140 beats per minute with the
// keyboard transport. Created when the page script is evaluated, so its key
// handler is the window's first. Evaluated outside a page (unit tests in
// Node) there is no window to listen on.
/** Length of a run in seconds. */
export const SHOW_DURATION = 60;
/** The music's tempo. */
export const SHOW_BPM = 140;

export const showTimeline = new TimelineController({
  duration: SHOW_DURATION,
  bpm: SHOW_BPM,
  keyboardListener: typeof window !== 'undefined',
});
