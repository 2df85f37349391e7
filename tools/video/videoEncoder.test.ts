import { execFileSync } from 'node:child_process';
import { mkdtemp, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { SAMPLE_RATE } from './music';
import { VideoEncoder } from './videoEncoder';

const WIDTH = 32;
const HEIGHT = 18;
const FPS = 5;

describe('VideoEncoder', () => {
  let scratch: string;
  let audioFile: string;
  beforeEach(async () => {
    scratch = await mkdtemp(join(tmpdir(), 'velvor-encoder-test-'));
    audioFile = join(scratch, 'sound.pcm');
    await writeFile(audioFile, Buffer.alloc(SAMPLE_RATE * 4)); // one second of stereo silence
  });
  afterEach(() => rm(scratch, { recursive: true, force: true }));

  const frame = (grey: number) => new Uint8Array(WIDTH * HEIGHT * 4).fill(grey);

  it('writes the MP4 under its final name only when the encode is complete', async () => {
    const out = join(scratch, 'clip.mp4');
    const encoder = new VideoEncoder({ width: WIDTH, height: HEIGHT, fps: FPS, audioFile, out });
    for (let i = 0; i < FPS; i++) await encoder.write(frame(i * 50));
    expect(await readdir(scratch)).not.toContain('clip.mp4');
    await encoder.finish();
    expect((await readdir(scratch)).sort()).toEqual(['clip.mp4', 'sound.pcm']);
    const probe = execFileSync(
      'ffprobe',
      ['-v', 'error', '-count_frames', '-show_entries', 'stream=codec_name,pix_fmt,nb_read_frames,color_space', '-of', 'csv=p=0', out],
      { encoding: 'utf8' },
    );
    const [audio, video] = probe.trim().split('\n').sort();
    expect(video).toBe(`h264,yuv420p,bt709,${FPS}`);
    expect(audio).toMatch(/^aac,/);
  }, 60_000);

  it('refuses a frame of the wrong size and leaves nothing behind when aborted', async () => {
    const encoder = new VideoEncoder({ width: WIDTH, height: HEIGHT, fps: FPS, audioFile, out: join(scratch, 'clip.mp4') });
    await expect(encoder.write(new Uint8Array(10))).rejects.toThrow('a frame of 10 bytes');
    await encoder.write(frame(0));
    encoder.abort();
    await expect(encoder.write(frame(0))).rejects.toThrow('the encoder failed');
    expect(await readdir(scratch)).toEqual(['sound.pcm']);
  }, 60_000);
});
