import { TimelineController } from './playbackClock';
import { SHOW_BPM, SHOW_DURATION } from './showFacts';

// The show's one playback clock: a 60 s run at 140 beats per minute with the
// keyboard transport. Created when the page script is evaluated, so its key
// handler is the window's first. Evaluated outside a page (unit tests in
// Node) there is no window to listen on.
export const showTimeline = new TimelineController({
  duration: SHOW_DURATION,
  bpm: SHOW_BPM,
  keyboardListener: typeof window !== 'undefined',
});
