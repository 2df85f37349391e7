// The music as heard against the playback clock: a recording of the sink is
// placed on the wall clock, and the clock's time at any wall-clock instant
// follows from the console line of its latest seek to 0.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { consoleText, type HostProcess } from './hostProcess';
import { MusicLocator, silentRuns } from './musicLocator';
import { repoRoot } from './paths';
import { FIRST_FRAME_LINE } from './showFacts';
import type { Recording } from './soundServer';
/** Rate at which the music is compared: plenty for a match to a fraction of a millisecond. */
export const COMPARE_RATE = 11025;
/** Length of the piece of recording located at each moment. */
const PIECE_SECONDS = 2;
/** How late the recording may arrive. */
const RECORDING_DELAY_MS = 5000;
/** The speeds the music may play at while the page corrects a drift. */
export const SPEEDS = [1 - 0.005, 1, 1 + 0.005];

/** The show's music, decoded as a listener hears it (gapless: exactly its 60 s). */
export function decodedMusic(rate = COMPARE_RATE): Float32Array {
  const file = path.join(repoRoot, 'page', 'public', 'deduv.mp3');
  const bytes = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-ac', '1', '-ar', String(rate), '-f', 'f32le', '-'], { maxBuffer: 64 << 20 });
  return new Float32Array(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
}

export interface InStep {
  /** Wall-clock time of the moment, ms. */
  at: number;
  /** The playback clock's time then, s. */
  clock: number;
  /** Where the heard music was then, s. */
  music: number;
  /** How well the heard piece matched the music (1: exactly). */
  correlation: number;
}

export class MusicWatch {
  readonly locator: MusicLocator;

  constructor(
    private readonly host: HostProcess,
    private readonly recording: Recording,
    music = decodedMusic(recording.sampleRate),
  ) {
    this.locator = new MusicLocator(music, recording.sampleRate, Math.ceil(PIECE_SECONDS * recording.sampleRate * Math.max(...SPEEDS)));
  }

  /** Wall-clock times (ms) at which the clock was seeked to 0, as the host wrote them. */
  seeks(): number[] {
    return this.host.lines.flatMap((line, i) => (consoleText(line) === FIRST_FRAME_LINE ? [this.host.lineTimes[i]] : []));
  }

  /** The clock's time at wall-clock time `at`, from the latest seek to 0 before it. */
  clockAt(at: number): number | null {
    const since = this.seeks().filter((seek) => seek <= at);
    return since.length ? (at - since[since.length - 1]) / 1000 : null;
  }

  /** Clock and heard music at wall-clock time `at`, once the recording reaches 2 s past it. */
  async inStepAt(at: number): Promise<InStep> {
    const deadline = Math.max(Date.now(), at + PIECE_SECONDS * 1000) + RECORDING_DELAY_MS;
    let piece = this.recording.between(at, PIECE_SECONDS);
    while (!piece && Date.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 100));
      piece = this.recording.between(at, PIECE_SECONDS);
    }
    const clock = this.clockAt(at);
    if (!piece || clock === null) throw new Error(`nothing recorded or no seek yet at ${new Date(at).toISOString()}`);
    const { offset, correlation } = this.locator.locate(piece, SPEEDS);
    return { at, clock, music: offset, correlation };
  }

  /** Silences of 10 ms or more heard from `from` (ms) for `seconds`. */
  gaps(from: number, seconds: number): Array<{ at: number; length: number }> {
    const piece = this.recording.between(from, seconds);
    if (!piece) throw new Error('not recorded yet');
    return silentRuns(piece, this.recording.sampleRate, 0.01);
  }

  /** Wall-clock time (ms) of the first sample that is not silence, or null. */
  firstSound(): number | null {
    const samples = this.recording.samples();
    const index = samples.findIndex((value) => Math.abs(value) >= 1 / 256);
    return index < 0 ? null : this.recording.wallTimeOf(index);
  }
}
