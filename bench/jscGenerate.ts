// CityGenerator.generate() in a cold JavaScriptCore, the host's engine,
// without the host: the page's city modules are bundled into one script, and
// each run is a fresh build/bench/jsc-run process. Prints every run and the
// medians, wall clock and the main thread's processor time (the steadier
// figure on a busy machine). With --profile, JavaScriptCore's sampling
// profiler writes its top functions and tiers per run into a folder.
// Run: node bench/jscGenerate.mjs [runs] [--profile DIR]
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { build } from 'vite';
import { buildDir, repoRoot } from '../harness/paths';
import { median } from './baseline/table';

const run = promisify(execFile);

/** The generation script as one classic script, names kept for the profiler. */
async function bundle(dir: string): Promise<string> {
  await build({
    configFile: false,
    root: repoRoot,
    logLevel: 'warn',
    build: {
      outDir: dir,
      emptyOutDir: true,
      minify: false,
      lib: {
        entry: path.join(repoRoot, 'bench/jsc/generateEntry.ts'),
        formats: ['iife'],
        name: 'generate',
        fileName: () => 'generate.js',
      },
    },
  });
  return path.join(dir, 'generate.js');
}

export async function main(args: string[]): Promise<void> {
  const profileAt = args.indexOf('--profile');
  const profileDir = profileAt >= 0 ? path.resolve(args[profileAt + 1]) : null;
  const rest = profileAt >= 0 ? [...args.slice(0, profileAt), ...args.slice(profileAt + 2)] : args;
  const runs = Number(rest[0] ?? 5);
  const dir = await mkdtemp(path.join(tmpdir(), 'velvor-jsc-'));
  try {
    const script = await bundle(dir);
    // JavaScriptCore aborts when the profile's folder is missing.
    if (profileDir !== null) await mkdir(profileDir, { recursive: true });
    const env = profileDir === null
      ? process.env
      : { ...process.env, JSC_useSamplingProfiler: '1', JSC_samplingProfilerPath: profileDir, JSC_samplingProfilerTopFunctionsCount: '60' };
    const [walls, cpus]: [number[], number[]] = [[], []];
    for (let i = 1; i <= runs; i++) {
      const { stdout } = await run(path.join(buildDir, 'bench/jsc-run'), [script], { env });
      const [, wall, cpu, draws] = stdout.match(/generate ([\d.]+) ms cpu ([\d.]+) ms draws (\d+)/)!;
      walls.push(Number(wall));
      cpus.push(Number(cpu));
      console.log(`run ${i}: ${wall} ms, main thread ${cpu} ms, ${draws} draws`);
    }
    console.log(`median of ${runs}: ${median(walls).toFixed(1)} ms, main thread ${median(cpus).toFixed(1)} ms`);
    if (profileDir !== null) console.log(`profiles in ${profileDir}`);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}
