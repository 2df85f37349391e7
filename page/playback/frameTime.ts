import { halfBeatIndex } from './playbackClock';

/**
 * The show's time for one frame, read from the clock once by the show's root
 * and handed down: everything drawn in a frame sees the same instant.
 */
export interface FrameTime {
  /** Playback seconds. */
  time: number;
  /** Half beats since time 0: the beat counter of the flickering materials. */
  halfBeat: number;
}

/** What a frame's time is read from: the playback clock or a fixed instant. */
export interface BeatClock {
  readonly currentTime: number;
  readonly bpm: number;
}

export function frameTimeOf(clock: BeatClock): FrameTime {
  // currentTime is read from the wall clock: once, so both fields agree.
  const time = clock.currentTime;
  return { time, halfBeat: halfBeatIndex({ currentTime: time, bpm: clock.bpm }) };
}
