// A private PulseAudio server with one null sink, and recordings of what is
// played into it: the show's sound as a listener would hear it, each sample
// placed on the wall clock.
import { type ChildProcess, execFileSync, spawn } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const SINK = 'velvor_test';
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export class SoundServer {
  private constructor(
    private readonly folder: string,
    private readonly server: ChildProcess,
    /** Variables that lead a client (and WebKit's sandboxed web process) to this server. */
    readonly env: Record<string, string>,
  ) {}

  static async start(): Promise<SoundServer> {
    const folder = await mkdtemp(join(tmpdir(), 'velvor-sound-'));
    const env = { XDG_RUNTIME_DIR: join(folder, 'run'), PULSE_RUNTIME_PATH: join(folder, 'run', 'pulse') };
    await mkdir(env.XDG_RUNTIME_DIR, { mode: 0o700 });
    const server = spawn(
      'pulseaudio',
      [
        '-n',
        '--daemonize=no',
        '--exit-idle-time=-1',
        '--load=module-native-protocol-unix auth-anonymous=1',
        `--load=module-null-sink sink_name=${SINK}`,
      ],
      { stdio: 'ignore', env: { ...process.env, ...env, HOME: folder } },
    );
    const sound = new SoundServer(folder, server, env);
    for (let tries = 0; ; tries++) {
      try {
        execFileSync('pactl', ['info'], { env: { ...process.env, ...env }, stdio: 'ignore', timeout: 5000 });
        return sound;
      } catch (error) {
        if (tries === 50 || server.exitCode !== null) {
          await sound.stop();
          throw new Error(`the sound server did not start: ${String(error)}`);
        }
        await sleep(100);
      }
    }
  }

  /** Starts recording the sink, mono at `sampleRate`. */
  record(sampleRate: number): Recording {
    return new Recording(
      spawn('parec', ['-d', `${SINK}.monitor`, '--raw', '--format=float32le', `--rate=${sampleRate}`, '--channels=1', '--latency-msec=10'], {
        stdio: ['ignore', 'pipe', 'ignore'],
        env: { ...process.env, ...this.env },
      }),
      sampleRate,
    );
  }

  async stop(): Promise<void> {
    if (this.server.exitCode === null) {
      const exited = new Promise((resolve) => this.server.once('exit', resolve));
      this.server.kill('SIGTERM');
      await Promise.race([exited, sleep(5000)]);
    }
    await rm(this.folder, { recursive: true, force: true });
  }
}

/** What the sink played since the recording started. */
export class Recording {
  private readonly chunks: Buffer[] = [];
  private bytes = 0;
  /** The wall-clock time of sample 0, in ms: the earliest any chunk allows. */
  private firstSampleAt = Infinity;

  constructor(
    private readonly recorder: ChildProcess,
    readonly sampleRate: number,
  ) {
    recorder.stdout!.on('data', (chunk: Buffer) => {
      const arrived = Date.now();
      this.chunks.push(chunk);
      this.bytes += chunk.length;
      // The chunk's last sample was played no later than it arrived.
      this.firstSampleAt = Math.min(this.firstSampleAt, arrived - (this.bytes / 4 / sampleRate) * 1000);
    });
  }

  /** Every sample recorded so far. */
  samples(): Float32Array {
    const all = Buffer.concat(this.chunks);
    return new Float32Array(all.buffer.slice(all.byteOffset, all.byteOffset + (all.length & ~3)));
  }

  /** The samples played from wall-clock time `from` (ms) for `seconds`, or null if not recorded (yet). */
  between(from: number, seconds: number): Float32Array | null {
    const first = Math.round(((from - this.firstSampleAt) / 1000) * this.sampleRate);
    const count = Math.round(seconds * this.sampleRate);
    if (first < 0 || (first + count) * 4 > this.bytes) return null;
    return this.samples().slice(first, first + count);
  }

  /** The wall-clock time (ms) at which sample `index` was played. */
  wallTimeOf(index: number): number {
    return this.firstSampleAt + (index / this.sampleRate) * 1000;
  }

  stop(): void {
    this.recorder.kill('SIGTERM');
  }
}
