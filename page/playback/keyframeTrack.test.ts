import { describe, expect, it } from 'vitest';
import { KeyframeTrack, buildScalarTrack, buildVectorTrack, type Keyframe } from './keyframeTrack';

// The focus column of the camera path.
const focusKeys = [
  { time: 0, value: 100 },
  { time: 34.95496183206107, value: 50 },
  { time: 44.86586695747001, value: 200 },
  { time: 60, value: 300 },
];

const channel = (track: KeyframeTrack, name: string): Keyframe[] => track.parameters.get(name)!;

describe('buildScalarTrack', () => {
  const track = buildScalarTrack(focusKeys);

  it('derives interior speeds from the previous key only, damped by 1.6', () => {
    const keys = channel(track, 'v');
    expect(keys.map((key) => key.speed)).toEqual([undefined, expect.any(Number), expect.any(Number), undefined]);
    expect(keys[1].speed).toBeCloseTo(-0.8940076, 6);
    expect(keys[2].speed).toBeCloseTo(9.4592773, 6);
  });

  it.each([
    [-10, 100],
    [0, 100],
    [34.95496183206107 / 2, 79.8828125],
    [34.95496183206107, 50],
    [40, 111.18],
    [44.86586695747001, 200],
    [60, 300],
    [75, 300],
  ])('the worked example at %f s is %f', (t, value) => {
    expect(track.getValuesAt(t).v).toBeCloseTo(value, 2);
  });

  it('is exact at the middle of the first interval', () => {
    expect(track.getValuesAt(34.95496183206107 / 2).v).toBeCloseTo(79.8828125, 9);
  });
});

describe('KeyframeTrack evaluation', () => {
  it('keeps equal neighbouring keys without speed constant between them', () => {
    const track = buildVectorTrack([
      { time: 0, value: { x: 1, y: 2, z: 3 } },
      { time: 1, value: { x: 1, y: 2, z: 3 } },
      { time: 5, value: { x: 9, y: -2, z: 3 } },
    ]);
    const { x, y, z } = track.getValuesAt(0.37);
    expect([x, y, z]).toEqual([expect.closeTo(1, 12), expect.closeTo(2, 12), expect.closeTo(3, 12)]);
    expect(track.getValuesAt(3).z).toBeCloseTo(3, 12);
  });

  it('evaluates each vector component on its own', () => {
    const track = buildVectorTrack([
      { time: 0, value: { x: 0, y: 10, z: -4 } },
      { time: 2, value: { x: 4, y: 10, z: 0 } },
      { time: 4, value: { x: 4, y: 0, z: 8 } },
    ]);
    expect(channel(track, 'x')[1].speed).toBeCloseTo(2 / 1.6, 12);
    expect(channel(track, 'y')[1].speed).toBe(0);
    expect(channel(track, 'z')[1].speed).toBeCloseTo(2 / 1.6, 12);
    expect(track.getValuesAt(4)).toEqual({ x: 4, y: 0, z: 8 });
  });

  it('is constant for a channel of one key', () => {
    const track = buildScalarTrack([{ time: 3, value: 0.007 }]);
    for (const t of [-1, 3, 3.5, 100]) expect(track.getValuesAt(t).v).toBe(0.007);
  });

  // Extrapolation and the Bézier ends with speeds and accelerations, on keys
  // (0, 0, s 2, a 1) and (10, 5, s -1, a 4).
  const shaped = () =>
    new KeyframeTrack(
      new Map([
        [
          'v',
          [
            { time: 0, value: 0, speed: 2, acceleration: 1 },
            { time: 10, value: 5, speed: -1, acceleration: 4 },
          ],
        ],
      ]),
    );

  it.each([
    ['before the first key, mirrored acceleration', -2, 0 - 2 * 2 - (1 * 4) / 2],
    ['after the last key', 12, 5 + -1 * 2 + (4 * 4) / 2],
    ['at the first key', 0, 0],
    ['at the last key', 10, 5],
  ])('%s', (_, t, value) => {
    expect(shaped().getValuesAt(t).v).toBeCloseTo(value, 12);
  });

  it('leaves a key with its speed and arrives with the next key’s speed', () => {
    const track = shaped();
    const h = 1e-6;
    const slope = (t: number) => (track.getValuesAt(t + h).v - track.getValuesAt(t - h).v) / (2 * h);
    expect(slope(1e-5)).toBeCloseTo(2, 3);
    expect(slope(10 - 1e-5)).toBeCloseTo(-1, 3);
  });

  it('follows the quintic control points inside an interval', () => {
    // h = 10, u = 0.5: P = 0, 4, 13, -11, 7, 5.
    const p = [0, 4, 13, -11, 7, 5];
    const expected = (p[0] + 5 * p[1] + 10 * p[2] + 10 * p[3] + 5 * p[4] + p[5]) / 32;
    expect(shaped().getValuesAt(5).v).toBeCloseTo(expected, 12);
  });
});

describe('KeyframeTrack editing', () => {
  const track = () =>
    new KeyframeTrack(
      new Map([
        [
          'v',
          [
            { time: 0, value: 1 },
            { time: 2, value: 3, speed: 0.5 },
            { time: 4, value: 5 },
          ],
        ],
        ['empty', []],
      ]),
    );
  const times = (t: KeyframeTrack) => channel(t, 'v').map((key) => key.time);

  it('updates a key within 1e-6 s, keeping its speed', () => {
    const t = track();
    t.addOrUpdateKeyframe('v', 2 + 5e-7, 9);
    expect(times(t)).toEqual([0, 2, 4]);
    expect(channel(t, 'v')[1]).toEqual({ time: 2, value: 9, speed: 0.5 });
  });

  it('adds a key further away in sorted position', () => {
    const t = track();
    t.addOrUpdateKeyframe('v', 2 + 2e-6, 9);
    t.addOrUpdateKeyframe('v', -1, 0);
    expect(times(t)).toEqual([-1, 0, 2, 2 + 2e-6, 4]);
    expect(channel(t, 'v')[3]).toEqual({ time: 2 + 2e-6, value: 9 });
  });

  it('refuses to add to a missing channel', () => {
    expect(() => track().addOrUpdateKeyframe('w', 1, 1)).toThrow('Parameter w not found');
  });

  it.each([
    ['between keys', 'v', 3, { previous: 2, next: 4 }],
    ['on a key, which counts as neither', 'v', 2, { previous: 0, next: 4 }],
    ['after the last key', 'v', 5, { previous: 4, next: 60 }],
    ['before the first key', 'v', -1, { previous: 0, next: 0 }],
    ['in an empty channel', 'empty', 3, { previous: 0, next: 60 }],
    ['in a missing channel', 'w', 3, { previous: 0, next: 60 }],
  ])('closest keys %s', (_, name, time, closest) => {
    expect(track().getClosestKeyframes(name, time, 60)).toEqual(closest);
  });

  it.each([
    ['an interior key', 2, undefined, true, [0, 4]],
    ['the last key within 1e-6 s', 4 - 5e-7, undefined, true, [0, 2]],
    ['no key at that time', 3, undefined, false, [0, 2, 4]],
    ['the first key without a value', 0, undefined, false, [0, 2, 4]],
    ['the first key with a value', 0, 7, true, [0, 2, 4]],
  ])('removing %s', (_, time, value, removed, remaining) => {
    const t = track();
    expect(t.removeKeyframe('v', time, value)).toBe(removed);
    expect(times(t)).toEqual(remaining);
    expect(channel(t, 'v')[0].value).toBe(value ?? 1);
  });

  it('reports a missing channel when removing', () => {
    expect(track().removeKeyframe('w', 0, 1)).toBe(false);
  });
});
