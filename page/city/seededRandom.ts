// Small fast counter generator (four 32-bit words). The page installs one
// instance as Math.random so the city, the noise and three.js's object ids
// all come from one reproducible sequence.
export class SeededRandom {
  private a: number;
  private b: number;
  private c: number;
  private d: number;

  constructor(a = 123, b = 456, c = 789, d = 101112) {
    this.a = a >>> 0;
    this.b = b >>> 0;
    this.c = c >>> 0;
    this.d = d >>> 0;
  }

  next(): number {
    const { a, b, c, d } = this;
    const n = (a + b + d) >>> 0;
    this.d = (d + 1) >>> 0;
    this.a = (b ^ (b >>> 9)) >>> 0;
    this.b = (c + (c << 3)) >>> 0;
    this.c = (((c << 21) | (c >>> 11)) + n) >>> 0;
    return n / 4294967296;
  }
}
