// One second of the show at a tiny size through the video maker: the MP4 holds
// one H.264 and one AAC stream of the range's length, and its sound is the
// music from the range's start.

import { type ChildProcess, execFileSync, spawn } from 'node:child_process';
import { mkdtemp, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { cutPcm, decodeToPcm, SAMPLE_RATE } from '../../../tools/video/music';
import { repoRoot } from '../../../harness/paths';

const WIDTH = 64;
const HEIGHT = 36;
const FPS = 6;
const FROM = 30;
const TO = 31;

interface Probe {
  streams: Array<{ codec_type: string; codec_name: string; width?: number; height?: number; pix_fmt?: string; nb_read_frames?: string; sample_rate?: string }>;
  format: { duration: string };
}

/** Left and right summed, as floats. */
function mono(pcm: Buffer): Float64Array {
  const out = new Float64Array(pcm.length / 4);
  for (let i = 0; i < out.length; i++) out[i] = pcm.readInt16LE(i * 4) + pcm.readInt16LE(i * 4 + 2);
  return out;
}

/** Normalised correlation of `a` against `b` shifted by `lag` samples, over `length` samples. */
function correlation(a: Float64Array, b: Float64Array, lag: number, start: number, length: number): number {
  let ab = 0;
  let aa = 0;
  let bb = 0;
  for (let i = start; i < start + length; i++) {
    const x = a[i];
    const y = b[i + lag] ?? 0;
    ab += x * y;
    aa += x * x;
    bb += y * y;
  }
  return ab / Math.sqrt(aa * bb || 1);
}

describe('make video', () => {
  let scratch: string;
  let out: string;
  let log = '';
  let seconds = 0;
  let maker: ChildProcess | undefined;

  beforeAll(async () => {
    scratch = await mkdtemp(join(tmpdir(), 'velvor-video-test-'));
    out = join(scratch, 'clip.mp4');
    const started = Date.now();
    const args = ['--page', 'dist', '--size', `${WIDTH}x${HEIGHT}`, '--fps', String(FPS), '--from', String(FROM), '--to', String(TO), '--out', out];
    const status = await new Promise<number | null>((resolve) => {
      maker = spawn('node', ['tools/video/video.mjs', ...args], { cwd: repoRoot, stdio: ['ignore', 'pipe', 'pipe'] });
      maker.stdout!.on('data', (chunk: Buffer) => (log += chunk.toString()));
      maker.stderr!.on('data', (chunk: Buffer) => (log += chunk.toString()));
      maker.on('close', resolve);
    });
    seconds = (Date.now() - started) / 1000;
    if (status !== 0) throw new Error(`the video maker ended with ${status}:\n${log}`);
    console.log(`one-second clip at ${WIDTH}x${HEIGHT}, ${FPS} fps: ${seconds.toFixed(0)} s`);
  });
  afterAll(async () => {
    // A start-up past the hook's time leaves the maker running: stop it as Ctrl-C would.
    if (maker && maker.exitCode === null && maker.signalCode === null) {
      maker.kill('SIGINT');
      await new Promise((resolve) => maker!.once('close', resolve));
    }
    if (scratch) await rm(scratch, { recursive: true, force: true });
  });

  it('writes one H.264 and one AAC stream of the range, reporting its progress', async () => {
    const probe = JSON.parse(
      execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_streams', '-show_format', '-of', 'json', out], { encoding: 'utf8' }),
    ) as Probe;
    const video = probe.streams.filter((stream) => stream.codec_type === 'video');
    const audio = probe.streams.filter((stream) => stream.codec_type === 'audio');
    expect(probe.streams).toHaveLength(2);
    expect(video).toEqual([expect.objectContaining({ codec_name: 'h264', width: WIDTH, height: HEIGHT, pix_fmt: 'yuv420p', nb_read_frames: String((TO - FROM) * FPS) })]);
    expect(audio).toEqual([expect.objectContaining({ codec_name: 'aac', sample_rate: String(SAMPLE_RATE) })]);
    expect(Math.abs(Number(probe.format.duration) - (TO - FROM))).toBeLessThanOrEqual(1 / FPS);
    // Only the final file is left; the progress reached the last frame.
    expect(await readdir(scratch)).toEqual(['clip.mp4']);
    expect(log).toContain(`frame ${(TO - FROM) * FPS}/${(TO - FROM) * FPS}, `);
  });

  it('starts its sound at the range start of the music', async () => {
    const sound = mono(await decodeToPcm(out));
    const music = mono(cutPcm(await decodeToPcm(join(repoRoot, 'dist/deduv.mp3')), FROM, TO + 0.1));
    expect(sound.length).toBeGreaterThanOrEqual((TO - FROM) * SAMPLE_RATE - 1);
    // Compare the middle half second at every lag up to 50 ms either way:
    // the best match must be at no lag, and close.
    const start = SAMPLE_RATE / 4;
    const length = SAMPLE_RATE / 2;
    expect(music.subarray(start, start + length).some((sample) => Math.abs(sample) > 1000)).toBe(true);
    let best = { lag: 0, value: -Infinity };
    for (let lag = -SAMPLE_RATE / 20; lag <= SAMPLE_RATE / 20; lag++) {
      const value = correlation(sound, music, lag, start, length);
      if (value > best.value) best = { lag, value };
    }
    expect(best.lag).toBe(0);
    expect(best.value).toBeGreaterThan(0.9);
  });
});
