// The real host on the X display it is given: its size, start-up to the first
// frame, the preparation steps it logs and the peak memory of its processes.

import { execFileSync, spawn } from 'node:child_process';
import { mkdtemp, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { isNetworkProcess, isWebProcess, processTree, statusBytes } from '../../harness/processTree';
import { FIRST_FRAME_LINE } from '../../harness/showFacts';
import { log, mib, ms, seconds, type Row } from './table';

export const PREPARATION_STEPS = ['generate', 'irradiance map', 'prefilter map', 'brdf lut'] as const;

/** The durations that start-up writes to the console, by step. */
export function preparationTimes(lines: readonly string[]): Map<string, number> {
  const times = new Map<string, number>();
  for (const line of lines) {
    for (const step of PREPARATION_STEPS) {
      const match = line.match(new RegExp(`^${step}:? ([\\d.]+) ?ms$`));
      if (match) times.set(step, Number(match[1]));
    }
  }
  return times;
}

export interface HostRun {
  rows: Row[];
  /** Milliseconds from the process start to the first frame's seek to 0. */
  firstFrameMs: number;
}

export async function measureHost(executable: string): Promise<HostRun> {
  log(`host: starting ${executable}`);
  const started = performance.now();
  const child = spawn(executable, [], { stdio: ['ignore', 'pipe', 'ignore'] });
  const lines: { text: string; at: number }[] = [];
  let pending = '';
  let firstFrameAt = 0;
  const firstFrame = new Promise<void>((resolveFrame, reject) => {
    const timer = setTimeout(() => reject(new Error('host: no first frame within 15 minutes')), 900_000);
    child.on('exit', (code) => reject(new Error(`host: ended with ${code} before its first frame`)));
    child.stdout.on('data', (chunk: Buffer) => {
      const at = performance.now() - started;
      pending += chunk.toString('utf8');
      const parts = pending.split('\n');
      pending = parts.pop()!;
      for (const text of parts) {
        lines.push({ text, at });
        if (text === `[console] ${FIRST_FRAME_LINE}` && !firstFrameAt) {
          firstFrameAt = at;
          log(`host: first frame after ${seconds(at)}`);
          clearTimeout(timer);
          resolveFrame();
        }
      }
    });
  });
  try {
    await firstFrame;
    // Let the show play a while so that the peaks include running frames.
    await new Promise((wait) => setTimeout(wait, 10_000));
    const tree = await processTree(child.pid!);
    const memory = await Promise.all(tree.map(async (p) => ({ ...p, peak: await statusBytes(p.pid, 'VmHWM').catch(() => 0) })));
    const consoleLines = lines.filter((l) => l.text.startsWith('[console] ')).map((l) => l.text.slice(10));
    const steps = preparationTimes(consoleLines);
    const host = memory.find((p) => p.pid === child.pid)!;
    // Under WebKit's sandbox the web process runs below two bubblewrap processes, which are not counted.
    const web = memory.filter(isWebProcess);
    const network = memory.filter(isNetworkProcess);
    const rows = [
      { figure: 'host: start-up to the first console line', value: seconds(lines.find((l) => l.text.startsWith('[console]'))!.at) },
      { figure: 'host: start-up to the first frame', value: seconds(firstFrameAt) },
      ...PREPARATION_STEPS.map((step) => ({ figure: `host: ${step}`, value: steps.has(step) ? ms(steps.get(step)!) : 'not logged' })),
      { figure: 'host: peak memory, host process', value: mib(host.peak) },
      { figure: 'host: peak memory, web process', value: mib(web.reduce((sum, p) => sum + p.peak, 0)) },
      { figure: 'host: peak memory, network process', value: mib(network.reduce((sum, p) => sum + p.peak, 0)) },
    ];
    return { rows, firstFrameMs: firstFrameAt };
  } finally {
    child.kill('SIGKILL');
  }
}

export async function executableSize(executable: string): Promise<Row[]> {
  const dir = await mkdtemp(join(tmpdir(), 'velvor-size-'));
  try {
    const stripped = join(dir, 'velvor');
    execFileSync('strip', ['-o', stripped, executable]);
    return [
      { figure: 'executable size, as built', value: mib((await stat(executable)).size) },
      { figure: 'executable size, stripped', value: mib((await stat(stripped)).size) },
    ];
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}
