// Frames per second of the real host full screen on the virtual display it
// runs under, at each render scale: the show is started, left to play past
// its first seconds, and the pictures it shows are counted by
// build/bench/screen-changes over a span of the first loop.
// Run: xvfb-run -a -s "-screen 0 1280x720x24" node bench/hostFps.mjs [runs] [scales]
//   e.g. node bench/hostFps.mjs 3 1,0.5,0.25
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { HostProcess } from '../harness/hostProcess';
import { buildDir } from '../harness/paths';
import { FIRST_FRAME_LINE } from '../harness/showFacts';

const run = promisify(execFile);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
/** Show seconds left to play before counting (start-up work still running). */
const SETTLE_S = 5;
/** Seconds of the first loop over which frames are counted. */
const SPAN_S = 30;

async function framesPerSecond(scale: number): Promise<number> {
  const args = scale === 1 ? [] : [`--scale=${scale}`];
  const host = new HostProcess('velvor', { args: ['--mute', ...args] });
  try {
    await host.waitForLine((line) => line.includes(FIRST_FRAME_LINE), 120_000);
    await sleep(SETTLE_S * 1000);
    const { stdout } = await run(path.join(buildDir, 'bench/screen-changes'), [String(SPAN_S)]);
    const [changes, seconds] = stdout.trim().split(' ').map(Number);
    return changes / seconds;
  } finally {
    host.kill();
    await host.exited;
    await sleep(2000);
  }
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export async function main(args: string[]): Promise<void> {
  const runs = Number(args[0] ?? 3);
  const scales = (args[1] ?? '1,0.5,0.25').split(',').map(Number);
  const results = new Map<number, number[]>(scales.map((scale) => [scale, []]));
  // Scales alternate run by run, so that a machine growing busier slows all alike.
  for (let i = 0; i < runs; i++) {
    for (const scale of scales) {
      const fps = await framesPerSecond(scale);
      results.get(scale)!.push(fps);
      console.log(`run ${i + 1}, scale ${scale}: ${fps.toFixed(2)} frames per second`);
    }
  }
  console.log('\n| scale | frames per second (median) | runs |\n|---|---|---|');
  for (const [scale, values] of results) {
    console.log(`| ${scale} | ${median(values).toFixed(2)} | ${values.map((v) => v.toFixed(2)).join(', ')} |`);
  }
}
