import { TimelineController } from './playbackClock';

// The show's one playback clock: a 60 s run at 140 beats per minute with the
// keyboard transport. Created when the page script is evaluated, so its key
// handler is the window's first. Evaluated outside a page (unit tests in
// Node) there is no window to listen on.
export const showTimeline = new TimelineController({
  duration: 60,
  bpm: 140,
  keyboardListener: typeof window !== 'undefined',
});
