// Keeps the music a listener hears in step with the playback clock. Whenever
// the music starts or plays again it starts at the clock's time; while it
// plays, a drift beyond DRIFT_LIMIT is corrected: a small one by playing a
// little faster or slower (too little to hear), a large one (a stall) by
// starting again at the clock's time. Corrections stop once the drift is
// within DRIFT_SETTLED, so that they never chase each other.

/** What the follower drives: the music as it reaches the listener. */
export interface MusicOutput {
  /** Seconds into the music of what is heard now; null while nothing plays (not started, failed, or run out). */
  heardPosition(): number | null;
  /** Plays from `position` seconds on, at normal speed. */
  playFrom(position: number): void;
  /** Playback speed; 1 is normal. */
  setRate(rate: number): void;
}

/** What the follower reads: the playback clock. */
export interface FollowedClock {
  readonly currentTime: number;
  readonly paused: boolean;
  readonly duration: number;
}

/** A drift larger than this, in seconds, is corrected. */
export const DRIFT_LIMIT = 0.04;
/** A correction ends once the drift is this small. */
export const DRIFT_SETTLED = 0.01;
/** A drift larger than this is corrected by starting again rather than by speed. */
export const RESTART_LIMIT = 0.25;
/** How much faster or slower the music plays while a drift is corrected (0.5 %: under 9 cents). */
export const CORRECTION_SPEED = 0.005;
/** Seconds after a (re)start in which the heard position is not trusted yet. */
export const SETTLE_TIME = 0.3;
/** The music stops this close to its end rather than being started again. */
const END_MARGIN = 0.05;

export type FollowAction = 'none' | 'start' | 'faster' | 'slower' | 'normal';

export class MusicFollower {
  private rate = 1;
  /** Clock time at which the last (re)start was asked for; NaN before the first. */
  private startedAt = Number.NaN;

  constructor(
    private readonly output: MusicOutput,
    private readonly clock: FollowedClock,
  ) {}

  /** The music starts (or plays again) at the clock's time. */
  start(): void {
    const time = this.clock.currentTime;
    this.rate = 1;
    this.startedAt = time;
    this.output.playFrom(time);
  }

  /** Compares what is heard with the clock and corrects it; call it often (every frame). */
  follow(): FollowAction {
    if (this.clock.paused) return 'none';
    const time = this.clock.currentTime;
    // Nothing to hear at the very end of the music, or before its first start.
    if (Number.isNaN(this.startedAt) || time >= this.clock.duration - END_MARGIN) return 'none';
    // A clock that went back (a seek) restarts at once.
    const settling = time >= this.startedAt && time - this.startedAt < SETTLE_TIME;
    const heard = this.output.heardPosition();
    if (heard === null) {
      if (settling) return 'none';
      this.start();
      return 'start';
    }
    if (settling) return 'none';
    const drift = heard - time;
    if (Math.abs(drift) > RESTART_LIMIT) {
      this.start();
      return 'start';
    }
    if (this.rate !== 1) {
      // Correcting: stop once settled, or if the drift has changed sides.
      const overshot = (this.rate > 1 && drift > 0) || (this.rate < 1 && drift < 0);
      if (Math.abs(drift) <= DRIFT_SETTLED || overshot) return this.setRate(1, 'normal');
      return 'none';
    }
    if (drift < -DRIFT_LIMIT) return this.setRate(1 + CORRECTION_SPEED, 'faster');
    if (drift > DRIFT_LIMIT) return this.setRate(1 - CORRECTION_SPEED, 'slower');
    return 'none';
  }

  private setRate(rate: number, action: FollowAction): FollowAction {
    this.rate = rate;
    this.output.setRate(rate);
    return action;
  }
}
