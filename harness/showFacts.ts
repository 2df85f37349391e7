// The facts of the show that the harness and its users rely on: the page's
// own, read from its module without side effects, and the host's console
// line that the first frame causes.
export { SHOW_BPM, SHOW_DURATION, TICKER_STEP } from '../page/playback/showFacts';

/**
 * The console line of the seek to 0 that the first frame (and each restart)
 * causes: the page logs the clock's seek event, which the host writes as its
 * constructor's name and its fields.
 */
export const FIRST_FRAME_LINE = 'CustomEvent {"type":"seek","detail":{"time":0}}';
