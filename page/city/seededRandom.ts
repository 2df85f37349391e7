// Small fast counter generator (four 32-bit words). The page installs one
// instance as Math.random so the city, the noise and three.js's object ids
// all come from one reproducible sequence. The words live in a typed array:
// as object fields, values of 2^30 and more would be boxed anew on every draw,
// and the city draws some 800,000 values, most of them for object ids whose
// values nobody reads: those it passes over in one loop. It counts its draws,
// so that an observer can tell when the sequence's use has moved.
import type { SkippingRandom } from '../render/core/objectIds';
export class SeededRandom {
  readonly #words: Uint32Array;
  #draws = 0;

  constructor(a = 123, b = 456, c = 789, d = 101112) {
    // Storing into a Uint32Array reduces modulo 2^32, as `>>> 0` does.
    this.#words = Uint32Array.of(a, b, c, d);
  }

  /** Values drawn so far. */
  get draws(): number {
    return this.#draws;
  }

  next(): number {
    this.#draws++;
    const words = this.#words;
    const a = words[0];
    const b = words[1];
    const c = words[2];
    const d = words[3];
    const n = (a + b + d) >>> 0;
    words[3] = d + 1;
    words[0] = b ^ (b >>> 9);
    words[1] = c + (c << 3);
    words[2] = ((c << 21) | (c >>> 11)) + n;
    return n / 4294967296;
  }

  /** Advances the sequence by `count` draws, as that many calls of `next` would, without making their values. */
  skip(count: number): void {
    this.#draws += count;
    const words = this.#words;
    let a = words[0];
    let b = words[1];
    let c = words[2];
    let d = words[3];
    for (let i = 0; i < count; i++) {
      const n = (a + b + d) >>> 0;
      d = (d + 1) >>> 0;
      a = (b ^ (b >>> 9)) >>> 0;
      b = (c + (c << 3)) >>> 0;
      c = (((c << 21) | (c >>> 11)) + n) >>> 0;
    }
    words[0] = a;
    words[1] = b;
    words[2] = c;
    words[3] = d;
  }

  /** Makes this generator Math.random, with `skip` at hand for draws whose values nobody reads. */
  install(): void {
    const random = (() => this.next()) as SkippingRandom;
    random.skip = (count) => this.skip(count);
    Math.random = random;
  }
}
