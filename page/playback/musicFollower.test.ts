import { describe, expect, it } from 'vitest';
import { type FollowAction, MusicFollower, type MusicOutput } from './musicFollower';

/** A clock and a music output whose readings each step sets. */
function fixture(startAt: number) {
  const clock = { currentTime: startAt, paused: false, duration: 60 };
  const calls: string[] = [];
  let heard: number | null = null;
  const output: MusicOutput = {
    heardPosition: () => heard,
    playFrom: (position) => calls.push(`playFrom ${position}`),
    setRate: (rate) => calls.push(`setRate ${rate}`),
  };
  const follower = new MusicFollower(output, clock);
  /** Sets the clock and what is heard, then lets the follower look. */
  const step = (time: number, heardNow: number | null, paused = false): FollowAction => {
    clock.currentTime = time;
    clock.paused = paused;
    heard = heardNow;
    return follower.follow();
  };
  return { follower, calls, step };
}

/** [clock time, heard position (null: nothing heard), expected action] after a start at `startAt`. */
type Step = [number, number | null, FollowAction];

describe('MusicFollower', () => {
  it('starts the music at the clock time', () => {
    const { follower, calls } = fixture(12.5);
    follower.start();
    expect(calls).toEqual(['playFrom 12.5']);
  });

  it.each<{ name: string; startAt: number; steps: Step[]; calls: string[] }>([
    {
      name: 'leaves a drift within 40 ms alone',
      startAt: 1,
      steps: [[2, 2.039, 'none'], [3, 2.961, 'none'], [4, 4, 'none']],
      calls: [],
    },
    {
      name: 'trusts nothing heard while the start settles',
      startAt: 1,
      steps: [[1.1, null, 'none'], [1.2, 0.5, 'none'], [1.35, null, 'start']],
      calls: ['playFrom 1.35'],
    },
    {
      name: 'plays faster while behind, until within 10 ms',
      startAt: 1,
      steps: [[2, 1.94, 'faster'], [3, 2.97, 'none'], [4, 3.985, 'none'], [5, 4.992, 'normal'], [6, 5.975, 'none']],
      calls: ['setRate 1.005', 'setRate 1'],
    },
    {
      name: 'plays slower while ahead, and stops when the drift changes sides',
      startAt: 1,
      steps: [[2, 2.06, 'slower'], [3, 3.02, 'none'], [4, 3.985, 'normal']],
      calls: ['setRate 0.995', 'setRate 1'],
    },
    {
      name: 'starts again at the clock after a stall',
      startAt: 1,
      steps: [[5, 4.6, 'start'], [5.1, 4.6, 'none'], [5.5, 5.5, 'none']],
      calls: ['playFrom 5'],
    },
    {
      name: 'starts again when the music has stopped or run out',
      startAt: 58,
      steps: [[59, null, 'start']],
      calls: ['playFrom 59'],
    },
    {
      name: 'restarts at once when the clock is seeked back',
      startAt: 30,
      steps: [[0.01, 30.01, 'start']],
      calls: ['playFrom 0.01'],
    },
    {
      name: 'never corrects back and forth: a new correction needs a new drift past 40 ms',
      startAt: 0,
      steps: [[1, 0.95, 'faster'], [2, 1.991, 'normal'], [3, 2.97, 'none'], [4, 3.965, 'none'], [5, 4.959, 'faster'], [6, 6.002, 'normal']],
      calls: ['setRate 1.005', 'setRate 1', 'setRate 1.005', 'setRate 1'],
    },
    {
      name: 'does nothing in the last moment of the music',
      startAt: 59,
      steps: [[59.97, null, 'none']],
      calls: [],
    },
  ])('$name', ({ startAt, steps, calls }) => {
    const run = fixture(startAt);
    run.follower.start();
    run.calls.length = 0;
    expect(steps.map(([time, heard]) => run.step(time, heard))).toEqual(steps.map((step) => step[2]));
    expect(run.calls).toEqual(calls);
  });

  it('does nothing before its first start or while the clock is paused', () => {
    const run = fixture(3);
    expect(run.step(3, null)).toBe('none');
    run.follower.start();
    expect(run.step(10, null, true)).toBe('none');
    expect(run.calls).toEqual(['playFrom 3']);
  });
});
