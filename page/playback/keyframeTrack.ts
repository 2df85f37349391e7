// Named channels of timed keys, evaluated by quintic Bézier segments that leave
// and reach each key with its speed and acceleration.

export interface Keyframe {
  time: number;
  value: number;
  /** Value units per second; absent acts as 0. */
  speed?: number;
  /** Value units per second squared; absent acts as 0. */
  acceleration?: number;
}

export interface TimedValue<T> {
  time: number;
  value: T;
}

export interface Vector3Value {
  x: number;
  y: number;
  z: number;
}

/** Keys closer in time than this are the same key. */
const TIME_EPSILON = 1e-6;
/** Builders damp the slope from the previous key by this factor. */
const SPEED_DAMPING = 1.6;

export class KeyframeTrack {
  /** Channel name to its keys in ascending time; the arrays are kept as given. */
  readonly parameters: Map<string, Keyframe[]>;

  constructor(parameters: Map<string, Keyframe[]>) {
    this.parameters = parameters;
  }

  getValuesAt(t: number): Record<string, number> {
    const values: Record<string, number> = {};
    for (const [name, keys] of this.parameters) values[name] = channelValueAt(keys, t);
    return values;
  }

  addOrUpdateKeyframe(name: string, time: number, value: number): void {
    const keys = this.parameters.get(name);
    if (!keys) throw new Error(`Parameter ${name} not found`);
    const existing = keys.find((key) => Math.abs(key.time - time) < TIME_EPSILON);
    if (existing) {
      existing.value = value;
      return;
    }
    keys.push({ time, value });
    keys.sort((a, b) => a.time - b.time);
  }

  /** Times of the nearest keys strictly before and after `time`, with 0 and `endTime` as fallbacks. */
  getClosestKeyframes(name: string, time: number, endTime: number): { previous: number; next: number } {
    let previous = 0;
    let next = endTime;
    for (const key of this.parameters.get(name) ?? []) {
      if (key.time < time) previous = key.time;
      else if (key.time > time) {
        next = key.time;
        break;
      }
    }
    return { previous, next };
  }

  /** Removes the key at `time`; the first key is never removed, only given `value` when one is passed. */
  removeKeyframe(name: string, time: number, value?: number): boolean {
    const keys = this.parameters.get(name);
    if (!keys) return false;
    const index = keys.findIndex((key) => Math.abs(key.time - time) < TIME_EPSILON);
    if (index < 0) return false;
    if (index === 0) {
      if (value === undefined) return false;
      keys[0].value = value;
      return true;
    }
    keys.splice(index, 1);
    return true;
  }
}

function channelValueAt(keys: readonly Keyframe[], t: number): number {
  const first = keys[0];
  if (t <= first.time) {
    const d = first.time - t;
    return first.value - (first.speed ?? 0) * d - ((first.acceleration ?? 0) * d * d) / 2;
  }
  const last = keys[keys.length - 1];
  if (t >= last.time) {
    const d = t - last.time;
    return last.value + (last.speed ?? 0) * d + ((last.acceleration ?? 0) * d * d) / 2;
  }
  let i = 0;
  while (keys[i + 1].time <= t) i++;
  const a = keys[i];
  const b = keys[i + 1];
  const h = b.time - a.time;
  const u = (t - a.time) / h;
  const s0 = a.speed ?? 0;
  const a0 = a.acceleration ?? 0;
  const s1 = b.speed ?? 0;
  const a1 = b.acceleration ?? 0;
  const p0 = a.value;
  const p1 = p0 + (s0 * h) / 5;
  const p2 = p1 + (s0 * h) / 5 + (a0 * h * h) / 20;
  const p5 = b.value;
  const p4 = p5 - (s1 * h) / 5;
  const p3 = p4 - (s1 * h) / 5 - (a1 * h * h) / 20;
  const v = 1 - u;
  return (
    p0 * v ** 5 +
    5 * p1 * u * v ** 4 +
    10 * p2 * u ** 2 * v ** 3 +
    10 * p3 * u ** 3 * v ** 2 +
    5 * p4 * u ** 4 * v +
    p5 * u ** 5
  );
}

/** Keys with speeds derived from the previous key only; the end keys get none. */
function deriveSpeeds(keys: readonly TimedValue<number>[]): Keyframe[] {
  return keys.map(({ time, value }, i) => {
    if (i === 0 || i === keys.length - 1) return { time, value };
    const previous = keys[i - 1];
    return { time, value, speed: (value - previous.value) / (time - previous.time) / SPEED_DAMPING };
  });
}

/** One channel `v`. */
export function buildScalarTrack(keys: readonly TimedValue<number>[]): KeyframeTrack {
  return new KeyframeTrack(new Map([['v', deriveSpeeds(keys)]]));
}

/** Channels `x`, `y`, `z`, one per component. */
export function buildVectorTrack(keys: readonly TimedValue<Vector3Value>[]): KeyframeTrack {
  const channel = (component: keyof Vector3Value) =>
    deriveSpeeds(keys.map(({ time, value }) => ({ time, value: value[component] })));
  return new KeyframeTrack(
    new Map([
      ['x', channel('x')],
      ['y', channel('y')],
      ['z', channel('z')],
    ]),
  );
}
