import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TimelineController } from '../playback/playbackClock';
import { ViewerControls } from './viewerControls';

beforeEach(() => vi.useFakeTimers({ now: 1_000_000 }));
afterEach(() => vi.useRealTimers());

/** The show's clock at `time`, playing, with the controls behind its own transport as on the page. */
function playingAt(time: number) {
  const clock = new TimelineController({ duration: 60, bpm: 140, keyboardListener: false });
  clock.seek(time);
  clock.play();
  const show = { held: false };
  const music = { muted: false };
  const readout = { shown: false };
  const screenshots = { take: vi.fn() };
  const controls = new ViewerControls(show, clock, music, readout, screenshots);
  const press = (key: string, code = '', repeat = false) => {
    const event = { key, code, repeat, preventDefault: vi.fn() };
    clock.onKeyDown(event as unknown as KeyboardEvent);
    controls.onKey(event);
    return event;
  };
  const state = () => ({ held: show.held, paused: clock.paused, time: clock.currentTime });
  return { press, state, music, readout, screenshots };
}

describe('ViewerControls', () => {
  it('holds the show at its moment on "p" and lets it go on from there', () => {
    const { press, state } = playingAt(5);
    press('p', 'KeyP');
    expect(state()).toEqual({ held: true, paused: true, time: 5 });
    vi.advanceTimersByTime(2000);
    expect(state()).toEqual({ held: true, paused: true, time: 5 });
    press('p', 'KeyP');
    vi.advanceTimersByTime(1000);
    expect(state()).toEqual({ held: false, paused: false, time: 6 });
  });

  it.each([
    { name: 'Space restarts it playing from 0', key: ' ', code: 'Space', after: { held: false, paused: false, time: 0 } },
    { name: '0 stops it at 0 for the next frame to restart', key: '0', code: 'Digit0', after: { held: false, paused: true, time: 0 } },
    { name: 'another key leaves it held', key: 'x', code: 'KeyX', after: { held: true, paused: true, time: 5 } },
  ])('while held, $name', ({ key, code, after }) => {
    const { press, state } = playingAt(5);
    press('p', 'KeyP');
    vi.advanceTimersByTime(1500);
    press(key, code);
    expect(state()).toEqual(after);
  });

  it('toggles the mute on "m" and the readout on F1, which no browser help takes', () => {
    const { press, state, music, readout } = playingAt(3);
    press('m', 'KeyM');
    expect(music.muted).toBe(true);
    expect(press('F1', 'F1').preventDefault).toHaveBeenCalled();
    expect(readout.shown).toBe(true);
    press('m', 'KeyM');
    press('F1', 'F1');
    expect({ muted: music.muted, shown: readout.shown }).toEqual({ muted: false, shown: false });
    // Neither touches the show or its clock; Shift+P ("P") does not hold.
    press('P', 'KeyP');
    expect(state()).toEqual({ held: false, paused: false, time: 3 });
  });

  it('takes one screenshot per press of "s", none for its repeats or for "S"', () => {
    const { press, state, screenshots } = playingAt(3);
    press('s', 'KeyS');
    press('s', 'KeyS', true);
    press('s', 'KeyS', true);
    press('S', 'KeyS');
    expect(screenshots.take).toHaveBeenCalledTimes(1);
    press('s', 'KeyS');
    expect(screenshots.take).toHaveBeenCalledTimes(2);
    expect(state()).toEqual({ held: false, paused: false, time: 3 });
  });
});
