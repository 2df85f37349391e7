// Small fast counter generator (four 32-bit words). The page installs one
// instance as Math.random so the city, the noise and three.js's object ids
// all come from one reproducible sequence. The words live in a typed array:
// as object fields, values of 2^30 and more would be boxed anew on every draw,
// and the city draws some 800,000 values. It counts its draws, so that an
// observer can tell when the sequence's use has moved.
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
}
