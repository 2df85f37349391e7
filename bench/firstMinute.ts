// The first minute as a viewer sees and hears it: the real host full screen on
// the virtual display it runs under, its sound played into a private
// PulseAudio null sink and recorded. Per run: launch to the first visible
// frame (the screen polled), to the first frame's seek line and to the music
// heard; music minus clock at five moments of the first loop and two of the
// second; silences of 10 ms or more in 30 s of music.
// Run: xvfb-run -a -s "-screen 0 1280x720x24" node bench/firstMinute.mjs [runs]
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { HostProcess } from '../harness/hostProcess';
import { COMPARE_RATE, decodedMusic, MusicWatch } from '../harness/musicInStep';
import { SoundServer } from '../harness/soundServer';
import { showsNewPicture } from './screenPicture';

const run = promisify(execFile);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const FIRST_LOOP_MOMENTS = [1, 10, 20, 35, 50];
const SECOND_LOOP_MOMENTS = [5, 25];

/** The screen as 8-bit RGB rows. */
async function grabScreen(): Promise<Uint8Array> {
  const { stdout } = await run('import', ['-window', 'root', '-depth', '8', 'rgb:-'], { encoding: 'buffer', maxBuffer: 64 << 20 });
  return stdout;
}

interface Figures {
  firstFrame: number;
  seekLine: number;
  musicHeard: number;
  offsets: number[];
  gaps: number;
  longestGap: number;
}

async function oneRun(music: Float32Array): Promise<Figures> {
  const sound = await SoundServer.start();
  const recording = sound.record(COMPARE_RATE);
  const atLaunch = await grabScreen();
  const launched = Date.now();
  const host = new HostProcess('velvor', { env: sound.env });
  try {
    let firstFrame = NaN;
    while (Date.now() - launched < 120_000) {
      if (showsNewPicture(await grabScreen(), atLaunch)) {
        firstFrame = Date.now() - launched;
        break;
      }
      await sleep(50);
    }
    const watch = new MusicWatch(host, recording, music);
    while (watch.seeks().length < 1) await sleep(100);
    const firstSeek = watch.seeks()[0];
    const offsets: number[] = [];
    for (const moment of FIRST_LOOP_MOMENTS) {
      const step = await watch.inStepAt(firstSeek + moment * 1000);
      offsets.push(step.correlation > 0.5 ? step.music - step.clock : NaN);
      if (process.env.VERBOSE) console.log(step);
    }
    while (watch.seeks().length < 2 && Date.now() - firstSeek < 90_000) await sleep(200);
    const secondSeek = watch.seeks()[1];
    for (const moment of SECOND_LOOP_MOMENTS) {
      const step = await watch.inStepAt(secondSeek + moment * 1000);
      offsets.push(step.correlation > 0.5 ? step.music - step.clock : NaN);
      if (process.env.VERBOSE) console.log(step);
    }
    const gaps = watch.gaps(firstSeek + 5000, 30);
    const heard = watch.firstSound();
    return {
      firstFrame,
      seekLine: firstSeek - launched,
      musicHeard: heard === null ? NaN : heard - launched,
      offsets,
      gaps: gaps.length,
      longestGap: Math.max(0, ...gaps.map((gap) => gap.length)),
    };
  } finally {
    host.kill();
    recording.stop();
    await sound.stop();
  }
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const seconds = (ms: number) => (ms / 1000).toFixed(2);

export async function main(args: string[]): Promise<void> {
  const runs = Number(args[0] ?? 3);
  const music = decodedMusic();
  const results: Figures[] = [];
  for (let i = 0; i < runs; i++) {
    const figures = await oneRun(music);
    results.push(figures);
    console.log(
      `run ${i + 1}: first frame ${seconds(figures.firstFrame)} s, seek line ${seconds(figures.seekLine)} s, music heard ${seconds(figures.musicHeard)} s;` +
        ` music - clock at ${[...FIRST_LOOP_MOMENTS, ...SECOND_LOOP_MOMENTS.map((m) => `${m}'`)].join('/')} s:` +
        ` ${figures.offsets.map((o) => (o * 1000).toFixed(0)).join(' / ')} ms; gaps >= 10 ms in 30 s: ${figures.gaps} (longest ${(figures.longestGap * 1000).toFixed(0)} ms)`,
    );
  }
  const column = (pick: (f: Figures) => number) => median(results.map(pick));
  console.log(
    `medians of ${runs}: first frame ${seconds(column((f) => f.firstFrame))} s, seek line ${seconds(column((f) => f.seekLine))} s,` +
      ` music heard ${seconds(column((f) => f.musicHeard))} s, |music - clock| ${(column((f) => Math.max(...f.offsets.map(Math.abs))) * 1000).toFixed(0)} ms at most,` +
      ` gaps ${column((f) => f.gaps)}`,
  );
}
