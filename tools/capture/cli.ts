// Frame capture of the show: writes the frames at chosen show times as PNG files.
//
//   node tools/capture/capture.mjs [--at 0,30,59.9] [--size 960x540] [--out build/capture]
//   node tools/capture/capture.mjs --fps 30 [--from 0] [--to 60] --out frames/
//   node tools/capture/capture.mjs --page dist --at 12.5
//
// --at writes velvor-<time>s.png per time; --fps writes velvor-frame-<n>.png
// for every 1/fps s from --from up to (not including) --to, ready for a video
// encoder (ffmpeg -framerate 30 -i velvor-frame-%05d.png ...). --page serves an
// already built page folder instead of building the page from its sources;
// --no-texts draws the UI image with its background colour only. --manifest
// also writes frames.json beside the frames: the times and files, the size,
// the browser and WebGL renderer that drew them, the seeded random draws of
// start-up, the occlusion kernel drawn from them and the source revision
// (what reference frames need to be redone).

import { execFileSync } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { MANIFEST_FILE, type CaptureManifest } from '../../harness/captureManifest';
import { encodePng } from '../../harness/png';
import { ShowCapture } from '../../harness/showCapture';
import { SHOW_DURATION } from '../../harness/showFacts';

interface CaptureRequest {
  times: number[];
  names: string[];
  width: number;
  height: number;
  out: string;
  pageDir?: string;
  texts: boolean;
  manifest: boolean;
}

function sourceRevision(): string {
  try {
    const git = (...args: string[]) => execFileSync('git', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
    return git('rev-parse', 'HEAD') + (git('status', '--porcelain', '--', 'page') === '' ? '' : '+changes');
  } catch {
    return 'unknown';
  }
}

function fail(message: string): never {
  throw new Error(`${message}\nusage: capture [--at t1,t2,...] [--fps n --from a --to b] [--size WxH] [--out dir] [--page dir] [--no-texts] [--manifest]`);
}

export function parseArguments(args: readonly string[]): CaptureRequest {
  const values = new Map<string, string>();
  let texts = true;
  let manifest = false;
  for (let i = 0; i < args.length; i++) {
    const name = args[i];
    if (name === '--no-texts') texts = false;
    else if (name === '--manifest') manifest = true;
    else if (['--at', '--fps', '--from', '--to', '--size', '--out', '--page'].includes(name) && i + 1 < args.length) {
      values.set(name, args[++i]);
    } else fail(`unknown argument ${name}`);
  }
  const number = (name: string, fallback: number): number => {
    const value = Number(values.get(name) ?? fallback);
    if (!Number.isFinite(value)) fail(`${name} needs a number`);
    return value;
  };

  const size = (values.get('--size') ?? '960x540').match(/^(\d+)x(\d+)$/);
  if (!size) fail('--size needs WIDTHxHEIGHT');
  let times: number[];
  let names: string[];
  if (values.has('--fps')) {
    if (values.has('--at')) fail('--at and --fps exclude each other');
    const fps = number('--fps', 30);
    const from = number('--from', 0);
    const to = Math.min(number('--to', SHOW_DURATION), SHOW_DURATION);
    if (fps <= 0) fail('--fps must be positive');
    const count = Math.max(0, Math.ceil((to - from) * fps - 1e-9));
    times = Array.from({ length: count }, (_, i) => from + i / fps);
    names = times.map((_, i) => `velvor-frame-${String(i).padStart(5, '0')}.png`);
  } else {
    times = (values.get('--at') ?? '0,30,59.9').split(',').map((text) => {
      const time = Number(text);
      if (text.trim() === '' || !Number.isFinite(time)) fail(`--at holds a time that is not a number: "${text}"`);
      return time;
    });
    times.sort((a, b) => a - b);
    names = times.map((time) => `velvor-${time.toFixed(3).replace(/\.?0+$/, '')}s.png`);
  }
  for (const time of times) {
    if (time < 0 || time >= SHOW_DURATION) fail(`show times lie in [0, ${SHOW_DURATION}); got ${time}`);
  }
  return {
    times,
    names,
    width: Number(size[1]),
    height: Number(size[2]),
    out: resolve(values.get('--out') ?? 'build/capture'),
    pageDir: values.has('--page') ? resolve(values.get('--page')!) : undefined,
    texts,
    manifest,
  };
}

export async function main(args: readonly string[]): Promise<void> {
  const request = parseArguments(args);
  // Before the page is built from the sources, which may change while the frames are taken.
  const revision = request.pageDir ? 'built page' : sourceRevision();
  await mkdir(request.out, { recursive: true });
  const log = (message: string) => console.error(`capture: ${message}`);
  const capture = await ShowCapture.open({ width: request.width, height: request.height, pageDir: request.pageDir, log });
  try {
    const frames: CaptureManifest['frames'] = [];
    for (let i = 0; i < request.times.length; i++) {
      const frame = await capture.frame(request.times[i], { texts: request.texts });
      const file = join(request.out, request.names[i]);
      await writeFile(file, encodePng(frame.width, frame.height, frame.rgba));
      frames.push({ time: request.times[i], file: request.names[i], updates: frame.updates });
      console.log(file);
    }
    if (request.manifest) {
      const manifest: CaptureManifest = {
        width: request.width,
        height: request.height,
        frames,
        texts: request.texts,
        browser: capture.browserVersion,
        webglRenderer: capture.webglRenderer,
        startupRandomDraws: capture.startupRandomDraws,
        occlusionKernel: capture.occlusionKernel,
        revision,
      };
      const file = join(request.out, MANIFEST_FILE);
      await writeFile(file, `${JSON.stringify(manifest, null, 2)}\n`);
      console.log(file);
    }
  } finally {
    await capture.close();
  }
}
