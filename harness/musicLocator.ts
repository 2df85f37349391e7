// Finds where a short recorded piece sits in the music: the offset of the
// best normalised cross-correlation, computed with one FFT of the music and
// one of the piece.

/** In-place radix-2 FFT of (re, im); `inverse` leaves the result unscaled. */
function fft(re: Float64Array, im: Float64Array, inverse: boolean): void {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let size = 2; size <= n; size <<= 1) {
    const angle = ((inverse ? 2 : -2) * Math.PI) / size;
    const stepRe = Math.cos(angle);
    const stepIm = Math.sin(angle);
    const half = size >> 1;
    for (let start = 0; start < n; start += size) {
      let wRe = 1;
      let wIm = 0;
      for (let k = 0; k < half; k++) {
        const a = start + k;
        const b = a + half;
        const tRe = re[b] * wRe - im[b] * wIm;
        const tIm = re[b] * wIm + im[b] * wRe;
        re[b] = re[a] - tRe;
        im[b] = im[a] - tIm;
        re[a] += tRe;
        im[a] += tIm;
        const nextRe = wRe * stepRe - wIm * stepIm;
        wIm = wRe * stepIm + wIm * stepRe;
        wRe = nextRe;
      }
    }
  }
}

export interface MusicMatch {
  /** Seconds into the music where the piece starts. */
  offset: number;
  /** Normalised correlation at that offset, 1 for an exact copy. */
  correlation: number;
}

/** The music's samples, prepared once for many look-ups. */
export class MusicLocator {
  private readonly size: number;
  private readonly spectrumRe: Float64Array;
  private readonly spectrumIm: Float64Array;
  /** Running sums of squares, for the energy of every window of the music. */
  private readonly squares: Float64Array;

  constructor(
    private readonly music: Float32Array,
    readonly sampleRate: number,
    /** The longest piece that will be looked up, in samples. */
    maxPiece: number,
  ) {
    let size = 1;
    while (size < music.length + maxPiece) size <<= 1;
    this.size = size;
    this.spectrumRe = new Float64Array(size);
    this.spectrumIm = new Float64Array(size);
    this.spectrumRe.set(music);
    fft(this.spectrumRe, this.spectrumIm, false);
    this.squares = new Float64Array(music.length + 1);
    for (let i = 0; i < music.length; i++) this.squares[i + 1] = this.squares[i] + music[i] * music[i];
  }

  /**
   * Where `piece` matches the music best, also when it was played a little
   * faster or slower (`speeds`); a silent piece matches nothing (correlation 0).
   */
  locate(piece: Float32Array, speeds: readonly number[] = [1]): MusicMatch {
    const matches = speeds.map((speed) => this.locateAtSpeed(speed === 1 ? piece : stretched(piece, speed)));
    return matches.reduce((best, match) => (match.correlation > best.correlation ? match : best));
  }

  private locateAtSpeed(piece: Float32Array): MusicMatch {
    const { size } = this;
    const re = new Float64Array(size);
    const im = new Float64Array(size);
    re.set(piece);
    fft(re, im, false);
    // Music times the conjugate of the piece: the correlation at every lag.
    for (let i = 0; i < size; i++) {
      const pRe = re[i];
      const pIm = -im[i];
      re[i] = this.spectrumRe[i] * pRe - this.spectrumIm[i] * pIm;
      im[i] = this.spectrumRe[i] * pIm + this.spectrumIm[i] * pRe;
    }
    fft(re, im, true);
    let pieceEnergy = 0;
    for (const value of piece) pieceEnergy += value * value;
    const best = { offset: 0, correlation: 0 };
    const lastLag = this.music.length - piece.length;
    for (let lag = 0; lag <= lastLag; lag++) {
      const windowEnergy = this.squares[lag + piece.length] - this.squares[lag];
      if (windowEnergy <= 0 || pieceEnergy <= 0) continue;
      const correlation = re[lag] / size / Math.sqrt(pieceEnergy * windowEnergy);
      if (correlation > best.correlation) {
        best.correlation = correlation;
        best.offset = lag / this.sampleRate;
      }
    }
    return best;
  }
}

/** What `piece` would have been at normal speed, had it been played at `speed`. */
function stretched(piece: Float32Array, speed: number): Float32Array {
  const out = new Float32Array(Math.floor((piece.length - 1) * speed));
  for (let i = 0; i < out.length; i++) {
    const at = i / speed;
    const whole = Math.floor(at);
    const part = at - whole;
    out[i] = piece[whole] * (1 - part) + piece[Math.min(whole + 1, piece.length - 1)] * part;
  }
  return out;
}

/**
 * Runs of near silence at least `minSeconds` long in `samples`: what a
 * listener hears as a gap when the music itself has none.
 */
export function silentRuns(samples: Float32Array, sampleRate: number, minSeconds: number, threshold = 1 / 4096): Array<{ at: number; length: number }> {
  const runs: Array<{ at: number; length: number }> = [];
  const minSamples = Math.round(minSeconds * sampleRate);
  let start = -1;
  for (let i = 0; i <= samples.length; i++) {
    const quiet = i < samples.length && Math.abs(samples[i]) < threshold;
    if (quiet && start < 0) start = i;
    if (!quiet && start >= 0) {
      if (i - start >= minSamples) runs.push({ at: start / sampleRate, length: (i - start) / sampleRate });
      start = -1;
    }
  }
  return runs;
}
