import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PlaybackClock, TimelineController, halfBeatIndex, type SeekDetail } from './playbackClock';

const START = Date.UTC(2024, 0, 1);

type Step =
  | ['play']
  | ['pause']
  | ['seek', number]
  | ['wait', number] // ms of wall clock, firing due timers
  | ['shiftClock', number]; // ms change of the system time; timers stay due at their old instants

function recordEvents(clock: PlaybackClock): string[] {
  const events: string[] = [];
  for (const name of ['play', 'pause', 'end']) clock.addEventListener(name, () => events.push(name));
  clock.addEventListener('seek', (event) => events.push(`seek ${(event as CustomEvent<SeekDetail>).detail.time}`));
  return events;
}

function run(clock: PlaybackClock, steps: Step[]): void {
  for (const step of steps) {
    if (step[0] === 'play') clock.play();
    else if (step[0] === 'pause') clock.pause();
    else if (step[0] === 'seek') clock.seek(step[1]);
    else if (step[0] === 'wait') vi.advanceTimersByTime(step[1]);
    else vi.setSystemTime(Date.now() + step[1]);
  }
}

describe('PlaybackClock', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: START });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  // A 60 s clock; `time` and `paused` are read after the steps, `events` in emission order.
  const cases: { name: string; steps: Step[]; time: number; paused: boolean; events: string[] }[] = [
    { name: 'new clock', steps: [], time: 0, paused: true, events: [] },
    { name: 'seek(0) on a new clock stays stopped', steps: [['seek', 0]], time: 0, paused: true, events: ['seek 0'] },
    { name: 'negative seek clamps to 0', steps: [['seek', -5]], time: 0, paused: true, events: ['seek 0'] },
    { name: 'seek past the end clamps to duration', steps: [['seek', 75]], time: 60, paused: true, events: ['seek 60'] },
    { name: 'running follows the wall clock', steps: [['play'], ['wait', 2500]], time: 2.5, paused: false, events: ['play'] },
    { name: 'play from a stopped position', steps: [['seek', 10], ['play'], ['wait', 1000]], time: 11, paused: false, events: ['seek 10', 'play'] },
    { name: 'play twice emits once', steps: [['play'], ['play']], time: 0, paused: false, events: ['play'] },
    { name: 'pause keeps the elapsed time', steps: [['play'], ['wait', 2500], ['pause'], ['wait', 5000]], time: 2.5, paused: true, events: ['play', 'pause'] },
    { name: 'pause twice emits once', steps: [['play'], ['pause'], ['pause']], time: 0, paused: true, events: ['play', 'pause'] },
    { name: 'seek while running keeps running', steps: [['play'], ['wait', 1000], ['seek', 10], ['wait', 1000]], time: 11, paused: false, events: ['play', 'seek 10'] },
    { name: 'the end timer stops the clock at the end', steps: [['play'], ['wait', 61_000]], time: 60, paused: true, events: ['play', 'end'] },
    {
      name: 'a re-armed end timer counts from the seek',
      steps: [['play'], ['wait', 1000], ['seek', 50], ['wait', 9_999]],
      time: 59.999,
      paused: false,
      events: ['play', 'seek 50'],
    },
    {
      name: 'passing the end reports paused before the end timer fires',
      steps: [['play'], ['shiftClock', 70_000]],
      time: 60,
      paused: true,
      events: ['play'],
    },
    { name: 'play on a clock stopped at the end does nothing', steps: [['seek', 60], ['play']], time: 60, paused: true, events: ['seek 60'] },
    {
      name: 'play on a run-out clock does nothing',
      steps: [['play'], ['shiftClock', 70_000], ['play']],
      time: 60,
      paused: true,
      events: ['play'],
    },
    {
      name: 'seek(duration) while running runs out; the armed timer still ends',
      steps: [['play'], ['seek', 60], ['wait', 60_000]],
      time: 60,
      paused: true,
      events: ['play', 'seek 60', 'end'],
    },
    {
      name: 'seek on a run-out clock stops at the target',
      steps: [['play'], ['shiftClock', 70_000], ['seek', 5]],
      time: 5,
      paused: true,
      events: ['play', 'seek 5'],
    },
    {
      name: 'the armed end timer still ends a run-out clock stopped by seek',
      steps: [['play'], ['shiftClock', 70_000], ['seek', 5], ['wait', 60_000]],
      time: 60,
      paused: true,
      events: ['play', 'seek 5', 'end'],
    },
    {
      name: 'seek then play on a run-out clock restarts the run (frame loop restart)',
      steps: [['play'], ['shiftClock', 70_000], ['seek', 0], ['play'], ['wait', 3000]],
      time: 3,
      paused: false,
      events: ['play', 'seek 0', 'play'],
    },
    {
      name: 'pause on a run-out clock cancels the end timer',
      steps: [['play'], ['shiftClock', 70_000], ['pause'], ['wait', 100_000]],
      time: 60,
      paused: true,
      events: ['play', 'pause'],
    },
    {
      name: 'moving the system time back moves the clock back',
      steps: [['play'], ['wait', 4000], ['shiftClock', -10_000]],
      time: -6,
      paused: false,
      events: ['play'],
    },
  ];

  it.each(cases)('$name', ({ steps, time, paused, events }) => {
    const clock = new PlaybackClock({ duration: 60 });
    const emitted = recordEvents(clock);
    run(clock, steps);
    expect(clock.currentTime).toBeCloseTo(time, 9);
    expect(clock.paused).toBe(paused);
    expect(emitted).toEqual(events);
  });

  it('never reads beyond its duration while running', () => {
    const clock = new PlaybackClock({ duration: 60 });
    clock.play();
    for (let i = 0; i < 70; i++) {
      vi.setSystemTime(Date.now() + 1000);
      expect(clock.currentTime).toBeLessThanOrEqual(60);
    }
  });

  it('has no end without a duration', () => {
    const clock = new PlaybackClock();
    const events = recordEvents(clock);
    clock.play();
    vi.advanceTimersByTime(1e9);
    expect(clock.currentTime).toBe(1e6);
    expect(events).toEqual(['play']);
  });

  it('emits after the state change, so a seek listener reads the new position', () => {
    const clock = new PlaybackClock({ duration: 60 });
    const seen: number[] = [];
    clock.addEventListener('seek', () => seen.push(clock.currentTime));
    clock.play();
    clock.seek(42);
    clock.pause();
    clock.seek(7);
    expect(seen).toEqual([42, 7]);
  });

  it('rejects a seek that is not a number and stays unchanged', () => {
    const clock = new PlaybackClock({ duration: 60 });
    const events = recordEvents(clock);
    clock.seek(12);
    expect(() => clock.seek('3' as unknown as number)).toThrow('Seek time must be a number');
    expect(clock.currentTime).toBe(12);
    expect(events).toEqual(['seek 12']);
  });
});

describe('TimelineController', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: START });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it.each([
    { options: undefined, duration: 10, bpm: 120 },
    { options: {}, duration: Infinity, bpm: 120 },
    { options: { duration: 60, bpm: 0 }, duration: 60, bpm: 120 },
    { options: { duration: 60, bpm: 140 }, duration: 60, bpm: 140 },
  ])('options $options give duration $duration and bpm $bpm', ({ options, duration, bpm }) => {
    vi.stubGlobal('window', new EventTarget());
    const timeline = new TimelineController(options);
    expect(timeline.duration).toBe(duration);
    expect(timeline.bpm).toBe(bpm);
  });

  it('listens to window key-downs unless the keyboard transport is off', () => {
    const window = new EventTarget();
    vi.stubGlobal('window', window);
    const withKeys = new TimelineController({ duration: 60 });
    const withoutKeys = new TimelineController({ duration: 60, keyboardListener: false });
    window.dispatchEvent(Object.assign(new Event('keydown'), { code: 'Space' }));
    expect(withKeys.paused).toBe(false);
    expect(withoutKeys.paused).toBe(true);
  });

  type Key = 'Space' | 'Digit0' | 'Numpad0' | 'KeyC';
  // Setup steps, then one key by physical code.
  it.each<{ name: string; steps: Step[]; key: Key; time: number; paused: boolean; events: string[] }>([
    { name: 'Space on a stopped clock plays', steps: [], key: 'Space', time: 0, paused: false, events: ['play'] },
    { name: 'Space while playing pauses', steps: [['play'], ['wait', 2000]], key: 'Space', time: 2, paused: true, events: ['play', 'pause'] },
    { name: 'Space at the end seeks to 0 and plays', steps: [['seek', 60]], key: 'Space', time: 0, paused: false, events: ['seek 60', 'seek 0', 'play'] },
    {
      name: 'Space on a run-out clock seeks to 0 and plays',
      steps: [['play'], ['shiftClock', 70_000]],
      key: 'Space',
      time: 0,
      paused: false,
      events: ['play', 'seek 0', 'play'],
    },
    { name: 'Digit0 pauses and seeks to 0', steps: [['play'], ['wait', 2000]], key: 'Digit0', time: 0, paused: true, events: ['play', 'pause', 'seek 0'] },
    { name: 'the keypad 0 does nothing', steps: [['play'], ['wait', 2000]], key: 'Numpad0', time: 2, paused: false, events: ['play'] },
    { name: 'other keys do nothing', steps: [], key: 'KeyC', time: 0, paused: true, events: [] },
  ])('$name', ({ steps, key, time, paused, events }) => {
    const timeline = new TimelineController({ duration: 60, bpm: 140, keyboardListener: false });
    const emitted = recordEvents(timeline);
    run(timeline, steps);
    const preventDefault = vi.fn();
    timeline.onKeyDown({ code: key, preventDefault } as unknown as KeyboardEvent);
    expect(timeline.currentTime).toBeCloseTo(time, 9);
    expect(timeline.paused).toBe(paused);
    expect(emitted).toEqual(events);
    expect(preventDefault).toHaveBeenCalledTimes(key === 'Space' ? 1 : 0);
  });
});

describe('halfBeatIndex', () => {
  it.each([
    [0, 0],
    [0.2, 0],
    [3 / 14 - 1e-9, 0],
    [0.25, 1],
    [1, 4],
    [30, 140],
    [60, 280],
  ])('at %f s at 140 bpm is %i', (currentTime, index) => {
    expect(halfBeatIndex({ currentTime, bpm: 140 })).toBe(index);
  });
});
