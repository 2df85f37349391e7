// The show as a video file: frames of the deterministic capture streamed to
// ffmpeg with the show's own music cut to the same range.
//
//   node tools/video/video.mjs [--size 1280x720] [--fps 30] [--from 0] [--to 60]
//                              [--out build/velvor.mp4] [--page dist]
//
// --page serves an already built page folder (its music too) instead of
// building the page from its sources. Ctrl-C stops the render and leaves no
// file under the --out name.

import { mkdtemp, rm, stat, writeFile } from 'node:fs/promises';
import { rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { ShowCapture } from '../../harness/showCapture';
import { SHOW_DURATION } from '../../harness/showFacts';
import { UsageError } from '../common/usageError';
import { cutPcm, decodeToPcm } from './music';
import { prepareOutputFolder } from './outputFolder';
import { progressLine } from './progress';
import { VideoEncoder } from './videoEncoder';

export interface VideoRequest {
  width: number;
  height: number;
  fps: number;
  from: number;
  to: number;
  out: string;
  pageDir: string;
}

/** Frame rates above this are refused: the capture itself draws far slower. */
const HIGHEST_FPS = 240;
const OPTIONS = ['--size', '--fps', '--from', '--to', '--out', '--page'];
const USAGE = 'usage: video [--size WxH] [--fps n] [--from s] [--to s] [--out file.mp4] [--page dir]';

function fail(message: string): never {
  throw new UsageError(`${message}\n${USAGE}`);
}

/** Reads the options, as "--name value" or "--name=value"; each at most once. */
export function parseVideoArguments(args: readonly string[]): VideoRequest {
  const values = new Map<string, string>();
  for (let i = 0; i < args.length; i++) {
    const argument = args[i];
    const equals = argument.indexOf('=');
    const name = argument.startsWith('--') && equals > 0 ? argument.slice(0, equals) : argument;
    if (!OPTIONS.includes(name)) fail(argument.startsWith('-') ? `unknown option ${name}` : `unexpected argument "${argument}"`);
    if (values.has(name)) fail(`${name} is given twice`);
    let value: string;
    if (name !== argument) value = argument.slice(equals + 1);
    else if (i + 1 < args.length && !OPTIONS.includes(args[i + 1])) value = args[++i];
    else fail(`${name} needs a value`);
    values.set(name, value);
  }
  const number = (name: string, fallback: number): number => {
    const text = values.get(name);
    const value = text === undefined ? fallback : Number(text);
    if (text?.trim() === '' || !Number.isFinite(value)) fail(`${name} needs a number, got "${text}"`);
    return value;
  };
  const size = (values.get('--size') ?? '1280x720').match(/^(\d+)x(\d+)$/);
  if (!size) fail(`--size needs WIDTHxHEIGHT, got "${values.get('--size')}"`);
  const width = Number(size[1]);
  const height = Number(size[2]);
  if (width < 2 || height < 2 || width % 2 || height % 2) fail(`H.264 needs even sizes of at least 2, got ${width}x${height}`);
  const fps = number('--fps', 30);
  if (!(fps > 0 && fps <= HIGHEST_FPS)) fail(`--fps lies in (0, ${HIGHEST_FPS}], got ${fps}`);
  const from = number('--from', 0);
  const to = number('--to', SHOW_DURATION);
  if (from < 0 || to > SHOW_DURATION || from >= to) fail(`--from and --to need 0 <= from < to <= ${SHOW_DURATION}, got ${from} and ${to}`);
  const outText = values.get('--out') ?? 'build/velvor.mp4';
  if (!outText.toLowerCase().endsWith('.mp4') || basename(outText).length <= '.mp4'.length) fail(`--out names an .mp4 file, got "${outText}"`);
  const pageText = values.get('--page') ?? 'dist';
  if (pageText === '') fail('--page needs a folder');
  return { width, height, fps, from, to, out: resolve(outText), pageDir: resolve(pageText) };
}

/** The built page that --page names: its entry document and its music must be there. */
export async function checkPageFolder(pageDir: string): Promise<void> {
  for (const file of ['index.html', 'deduv.mp3']) {
    const found = await stat(join(pageDir, file)).catch(() => undefined);
    if (!found?.isFile()) {
      throw new UsageError(`--page ${pageDir} holds no ${file}: name a built page folder (make build writes dist/)`);
    }
  }
}

/** The show times of the frames: every 1/fps s from `from` up to, not including, `to`. */
export function frameTimes(fps: number, from: number, to: number): number[] {
  const count = Math.max(0, Math.ceil((to - from) * fps - 1e-9));
  return Array.from({ length: count }, (_, i) => from + i / fps);
}

export async function main(args: readonly string[]): Promise<void> {
  // Every argument, the page and the output folder are checked before anything slow starts.
  const request = parseVideoArguments(args);
  const times = frameTimes(request.fps, request.from, request.to);
  const say = (message: string) => process.stderr.write(`video: ${message}\n`);
  await checkPageFolder(request.pageDir);
  const created = await prepareOutputFolder(request.out);
  if (created.length > 0) say(`created the folder ${dirname(request.out)}`);

  // The sound first: a broken music file fails before the long start-up.
  const scratch = await mkdtemp(join(tmpdir(), 'velvor-video-'));
  const audioFile = join(scratch, 'music.pcm');
  let encoder: VideoEncoder | undefined;
  let capture: ShowCapture | undefined;
  let stopped = false;
  const interrupted = (signal: NodeJS.Signals) => {
    stopped = true;
    encoder?.abort();
    rmSync(scratch, { recursive: true, force: true });
    process.stderr.write(`\nvideo: stopped by ${signal}; ${request.out} was not written\n`);
    const closing = capture?.close().catch(() => {});
    const deadline = new Promise((resolve) => setTimeout(resolve, 5000).unref());
    void Promise.race([closing, deadline]).then(() => process.exit(signal === 'SIGINT' ? 130 : 143));
  };
  process.once('SIGINT', interrupted);
  process.once('SIGTERM', interrupted);
  try {
    const music = await decodeToPcm(join(request.pageDir, 'deduv.mp3'));
    await writeFile(audioFile, cutPcm(music, request.from, request.to));

    say(`starting the show in headless chromium at ${request.width}x${request.height} (this takes minutes)`);
    capture = await ShowCapture.open({
      width: request.width,
      height: request.height,
      pageDir: request.pageDir,
      // Start-up takes minutes without a GPU, more on a busy machine; the render itself takes longer.
      startupTimeout: 3_600_000,
      log: (message) => {
        if (message.startsWith('start-up done')) say(message);
      },
    });
    encoder = new VideoEncoder({ width: request.width, height: request.height, fps: request.fps, audioFile, out: request.out });
    say(`${times.length} frames of ${request.from}-${request.to} s at ${request.fps} fps into ${request.out}`);
    const progress = new ProgressReport(times.length);
    for (const time of times) {
      const frame = await capture.frame(time);
      await encoder.write(frame.rgba);
      progress.frameDone();
    }
    progress.end();
    await encoder.finish();
    say(`wrote ${request.out}`);
  } catch (error) {
    encoder?.abort();
    // After a signal the work in flight fails on the closed browser or encoder; the signal is the news.
    if (!stopped) throw error;
  } finally {
    await capture?.close();
    await rm(scratch, { recursive: true, force: true });
    process.off('SIGINT', interrupted);
    process.off('SIGTERM', interrupted);
  }
}

/** One line on a terminal, rewritten per frame; elsewhere a line every ten seconds. */
class ProgressReport {
  private done = 0;
  private readonly start = Date.now();
  private lastPrint = 0;
  private lastLine = -1;
  private readonly terminal = process.stderr.isTTY;

  constructor(private readonly total: number) {
    this.show();
  }

  frameDone(): void {
    this.done++;
    this.show();
  }

  end(): void {
    if (this.terminal) process.stderr.write('\n');
    else if (this.lastLine !== this.done) this.print();
  }

  private show(): void {
    if (this.terminal) process.stderr.write(`\r\x1b[K${progressLine(this.done, this.total, Date.now() - this.start)}`);
    else if (Date.now() - this.lastPrint >= 10_000) this.print();
  }

  private print(): void {
    this.lastPrint = Date.now();
    this.lastLine = this.done;
    process.stderr.write(`${progressLine(this.done, this.total, Date.now() - this.start)}\n`);
  }
}
