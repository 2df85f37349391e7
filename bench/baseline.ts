// The show's performance baseline: start-up, preparation steps, per-pass
// times, draw calls, main-thread time per frame, the update ticker's cost,
// the executable's size and peak memory. Prints one Markdown table.
//
//   xvfb-run -a -s "-screen 0 480x270x24" node bench/baseline.mjs build [host] [chromium] [startup]
//   node bench/baseline.mjs build passes [480x270] [--vs REVISION]
//
// The host part runs the real executable on the X display it is given; the
// chromium part loads the built show in headless chromium (SwiftShader) three
// times: once as built, for start-up, main-thread time and the ticker, and
// once per size in a benchmark build, where every pass waits for the GPU
// before its time ends;
// every pass is also given in units of one full-screen copy of the same run.
// The startup part only starts both, RUNS times (default 5), and gives the
// medians of the host's start-up to its first frame and of chromium's to the
// frame loop.
// Frames are taken at fixed show times with the capture's stepping, so every
// run draws the same frames. The part "passes" runs only the per-pass
// benchmark; with --vs it loads the page of another git revision beside this
// tree's and draws their frames in turn, giving both times and their ratio.

import { execFileSync, spawn } from 'node:child_process';
import { mkdir, mkdtemp, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { buildPage } from '../harness/pageBuild';
import type { ProbeWindow } from '../harness/pageProbe';
import { isNetworkProcess, isWebProcess, processTree, statusBytes } from '../harness/processTree';
import { ShowCapture } from '../harness/showCapture';
import { FIRST_FRAME_LINE } from '../harness/showFacts';
import type { BenchmarkWindow } from './show/main';

/** Show times of the measured frames, spread over the flight. */
const FRAME_TIMES = [5, 15, 25, 35, 45, 55];
const TICKER_CALLS = 1000;
/** Sizes of the per-pass benchmark. */
const SIZES = [
  [480, 270],
  [960, 540],
] as const;
const PREPARATION_STEPS = ['generate', 'irradiance map', 'prefilter map', 'brdf lut'] as const;

interface Row {
  figure: string;
  value: string;
}

const log = (message: string) => console.error(`baseline: ${message}`);
const ms = (value: number) => `${value.toFixed(value < 10 ? 2 : value < 100 ? 1 : 0)} ms`;
const seconds = (value: number) => `${(value / 1000).toFixed(1)} s`;
const mib = (bytes: number) => `${(bytes / 2 ** 20).toFixed(1)} MiB`;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** The durations that start-up writes to the console, by step. */
function preparationTimes(lines: readonly string[]): Map<string, number> {
  const times = new Map<string, number>();
  for (const line of lines) {
    for (const step of PREPARATION_STEPS) {
      const match = line.match(new RegExp(`^${step}:? ([\\d.]+) ?ms$`));
      if (match) times.set(step, Number(match[1]));
    }
  }
  return times;
}

interface HostRun {
  rows: Row[];
  /** Milliseconds from the process start to the first frame's seek to 0. */
  firstFrameMs: number;
}

async function measureHost(executable: string): Promise<HostRun> {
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

async function executableSize(executable: string): Promise<Row[]> {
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

interface FrameSample {
  mainThread: number;
  total: number;
  calls: number;
  triangles: number;
  passes: Record<string, number> | null;
}

/** Renders the frame at show time `time` once, timed by the page's real clock. */
async function sampleFrame(capture: ShowCapture, time: number): Promise<FrameSample> {
  await capture.updateTo(time);
  await capture.setShowTime(time);
  return capture.page.evaluate(() => {
    const probe = (window as unknown as ProbeWindow).__velvorProbe;
    const show = probe.show!;
    const bench = (window as unknown as Partial<BenchmarkWindow>).__velvorBench;
    const { renderer } = show;
    const gl = renderer.getContext();
    const texel = new Uint8Array(4);
    // A read-back cannot return before the GPU has finished what came before it.
    const finish = () => {
      renderer.setRenderTarget(null);
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, texel);
    };
    renderer.info.autoReset = false;
    renderer.info.reset();
    bench?.measures.clear();
    finish();
    const start = probe.now();
    show.renderFrame();
    const mainThread = probe.now() - start;
    finish();
    const total = probe.now() - start;
    return {
      mainThread,
      total,
      calls: renderer.info.render.calls,
      triangles: renderer.info.render.triangles,
      passes: bench ? Object.fromEntries(bench.measures) : null,
    };
  });
}

/**
 * The frames at FRAME_TIMES of each loaded show, one show after the other at
 * each time, so that a busy machine slows all of them alike. One untimed
 * frame first: programs compile on their first draw.
 */
async function sampleFrames(...captures: ShowCapture[]): Promise<FrameSample[][]> {
  const samples: FrameSample[][] = captures.map(() => []);
  for (const time of [FRAME_TIMES[0], ...FRAME_TIMES]) {
    log(`chromium: frame at ${time} s`);
    for (let i = 0; i < captures.length; i++) samples[i].push(await sampleFrame(captures[i], time));
  }
  return samples.map((frames) => frames.slice(1));
}

async function measureChromium(): Promise<Row[]> {
  const rows: Row[] = [];
  log('chromium: loading the show as built at 480 x 270');
  const capture = await ShowCapture.open({ width: 480, height: 270, log });
  try {
    const steps = preparationTimes(capture.console);
    rows.push(
      { figure: 'chromium: start-up to the frame loop', value: seconds(capture.startupMs) },
      { figure: 'chromium: start-up to the end of the first frame', value: seconds(capture.firstFrameMs) },
      ...PREPARATION_STEPS.map((step) => ({ figure: `chromium: ${step}`, value: steps.has(step) ? ms(steps.get(step)!) : 'not logged' })),
    );
    const [samples] = await sampleFrames(capture);
    rows.push(
      { figure: 'chromium 480 x 270: main-thread time per frame (median)', value: ms(median(samples.map((s) => s.mainThread))) },
      { figure: 'chromium 480 x 270: frame to GPU finished (median)', value: ms(median(samples.map((s) => s.total))) },
      { figure: 'draw calls per frame (median)', value: String(median(samples.map((s) => s.calls))) },
      { figure: 'triangles per frame (median)', value: median(samples.map((s) => s.triangles)).toLocaleString('en') },
    );
    await capture.updateTo(FRAME_TIMES[FRAME_TIMES.length - 1]);
    const perCall = await capture.page.evaluate((calls) => {
      const probe = (window as unknown as ProbeWindow).__velvorProbe;
      const start = probe.now();
      for (let i = 0; i < calls; i++) probe.show!.tick();
      return (probe.now() - start) / calls;
    }, TICKER_CALLS);
    rows.push(
      { figure: `update ticker: one world update (mean of ${TICKER_CALLS})`, value: ms(perCall) },
      { figure: 'update ticker: main-thread share at 250 calls per second', value: `${((perCall * 250) / 10).toFixed(1)} %` },
    );
  } finally {
    await capture.close();
  }

  rows.push(...(await measurePasses(SIZES)));
  return rows;
}

/** The benchmark build of the page (every pass waits for the GPU) from `root`'s sources, loaded at one size. */
function openBenchmark(root: string, width: number, height: number): Promise<ShowCapture> {
  return ShowCapture.open({
    width,
    height,
    build: { mode: 'benchmark', entryRoot: join(root, 'bench/show') },
    log,
  });
}

/** "12.3 ms (2.2 copies)": a time and its multiple of one full-screen copy's. */
const inCopies = (time: number, copy: number) => `${ms(time)} (${(time / copy).toFixed(time / copy < 10 ? 2 : 0)} copies)`;

/**
 * Per-pass medians at each size, each also in units of the "IBL Diffuse
 * output" pass (one full-screen texture copy) of the same run, which carries
 * over between machines. With `other`, the benchmark build of another source
 * tree runs beside this one, frame by frame, and each row gives both and the
 * ratio of this tree's time to the other's.
 */
async function measurePasses(sizes: readonly (readonly [number, number])[], other?: { root: string; name: string }): Promise<Row[]> {
  const rows: Row[] = [];
  const repoRoot = resolve(import.meta.dirname, '..');
  for (const [width, height] of sizes) {
    log(`chromium: loading the benchmark build at ${width} x ${height}`);
    const captures = [await openBenchmark(repoRoot, width, height)];
    try {
      if (other) captures.push(await openBenchmark(other.root, width, height));
      const samples = await sampleFrames(...captures);
      const figures = samples.map((frames) => {
        const names = Object.keys(frames[0].passes ?? {});
        const byFigure = new Map(names.map((name) => [`pass ${name}`, median(frames.map((f) => f.passes![name]))]));
        const rest = frames.map((f) => f.total - Object.values(f.passes!).reduce((a, b) => a + b, 0));
        // The text layer shares its name with the geometry pass, whose time replaces its own.
        byFigure.set('text layer, ACES output and the rest of the frame', median(rest));
        byFigure.set('whole frame, every pass finished,', median(frames.map((f) => f.total)));
        return byFigure;
      });
      const counts = samples.map((frames) => ({
        calls: median(frames.map((f) => f.calls)),
        triangles: median(frames.map((f) => f.triangles)),
      }));
      for (const [figure, key] of [['draw calls per frame', 'calls'], ['triangles per frame', 'triangles']] as const) {
        const ours = counts[0][key];
        let value = ours.toLocaleString('en');
        if (other) value += `; ${other.name}: ${counts[1][key].toLocaleString('en')}; ratio ${(ours / counts[1][key]).toFixed(3)}`;
        rows.push({ figure: `${figure} at ${width} x ${height} (median)`, value });
      }
      const copy = figures.map((byFigure) => byFigure.get('pass IBL Diffuse output') ?? Number.NaN);
      for (const [figure, time] of figures[0]) {
        let value = inCopies(time, copy[0]);
        if (other) {
          const theirs = figures[1].get(figure);
          value +=
            theirs === undefined
              ? `; ${other.name}: none`
              : `; ${other.name}: ${inCopies(theirs, copy[1])}; ratio ${(time / theirs).toFixed(3)}`;
        }
        rows.push({ figure: `${figure} at ${width} x ${height} (median)`, value });
      }
    } finally {
      for (const capture of captures) await capture.close();
    }
  }
  return rows;
}

/** Start-up only, `runs` times each: the host to its first frame, chromium to the frame loop. */
async function measureStartups(executable: string, runs: number): Promise<Row[]> {
  const host: number[] = [];
  const chromium: number[] = [];
  const page = await buildPage();
  for (let run = 1; run <= runs; run++) {
    log(`start-up run ${run} of ${runs}`);
    host.push((await measureHost(executable)).firstFrameMs);
    const capture = await ShowCapture.open({ width: 480, height: 270, pageDir: page.dir, log });
    chromium.push(capture.startupMs);
    await capture.close();
  }
  await page.remove();
  const spread = (values: number[]) => values.map((value) => (value / 1000).toFixed(1)).join(', ');
  return [
    { figure: `host: start-up to the first frame (median of ${runs}; runs ${spread(host)} s)`, value: seconds(median(host)) },
    {
      figure: `chromium 480 x 270: start-up to the frame loop (median of ${runs}; runs ${spread(chromium)} s)`,
      value: seconds(median(chromium)),
    },
  ];
}

/**
 * The page's sources at a git revision, unpacked into the work tree (under
 * an ignored build- folder, so that its imports find this tree's packages).
 */
async function sourcesAt(revision: string): Promise<{ root: string; name: string; remove(): Promise<void> }> {
  const repoRoot = resolve(import.meta.dirname, '..');
  const commit = execFileSync('git', ['rev-parse', '--short', `${revision}^{commit}`], { cwd: repoRoot, encoding: 'utf8' }).trim();
  const root = join(repoRoot, `build-vs-${commit}`);
  await rm(root, { recursive: true, force: true });
  await mkdir(root, { recursive: true });
  execFileSync('sh', ['-c', `git archive ${commit} page bench/show | tar -x -C "${root}"`], { cwd: repoRoot });
  return { root, name: commit, remove: () => rm(root, { recursive: true, force: true }) };
}

export async function main(args: readonly string[]): Promise<void> {
  const build = resolve(args[0] ?? 'build');
  const vsAt = args.indexOf('--vs');
  const revision = vsAt >= 0 ? args[vsAt + 1] : undefined;
  if (vsAt >= 0 && !revision) throw new Error('--vs needs a git revision');
  const parts = new Set(args.slice(1).filter((_, i) => i + 1 !== vsAt && i !== vsAt));
  const all = parts.size === 0;
  const executable = join(build, 'velvor');
  const rows: Row[] = [];
  if (all || parts.has('host')) rows.push(...(await executableSize(executable)), ...(await measureHost(executable)).rows);
  if (all || parts.has('chromium')) rows.push(...(await measureChromium()));
  if (parts.has('startup')) rows.push(...(await measureStartups(executable, Number(process.env.RUNS ?? 5))));
  if (parts.has('passes')) {
    const other = revision ? await sourcesAt(revision) : undefined;
    try {
      const size = args.find((arg) => /^\d+x\d+$/.test(arg));
      rows.push(...(await measurePasses(size ? [size.split('x').map(Number) as [number, number]] : SIZES, other)));
    } finally {
      await other?.remove();
    }
  }
  console.log('| figure | value |');
  console.log('|---|---|');
  for (const row of rows) console.log(`| ${row.figure} | ${row.value} |`);
}
