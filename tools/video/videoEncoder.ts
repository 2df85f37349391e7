// ffmpeg as the encoder: RGBA frames stream in on its standard input, the
// sound comes from a raw PCM file, and the MP4 (H.264 yuv420p, AAC) is
// written under a temporary name that only a finished encode renames to the
// final one.

import { type ChildProcessWithoutNullStreams, spawn } from 'node:child_process';
import { once } from 'node:events';
import { rename, rm } from 'node:fs/promises';
import { rmSync } from 'node:fs';
import { CHANNELS, SAMPLE_RATE } from './music';

export interface EncoderSettings {
  width: number;
  height: number;
  fps: number;
  /** Raw signed 16-bit stereo PCM at 44.1 kHz, as long as the video. */
  audioFile: string;
  /** The final file name. */
  out: string;
}

export function encoderArguments(settings: EncoderSettings, target: string): string[] {
  return [
    ...['-nostdin', '-hide_banner', '-loglevel', 'error', '-y'],
    ...['-f', 'rawvideo', '-pix_fmt', 'rgba', '-s', `${settings.width}x${settings.height}`, '-framerate', String(settings.fps), '-i', 'pipe:0'],
    ...['-f', 's16le', '-ar', String(SAMPLE_RATE), '-ac', String(CHANNELS), '-i', settings.audioFile],
    ...['-map', '0:v', '-map', '1:a'],
    // The canvas holds sRGB; convert with and tag the HD matrix.
    ...['-vf', 'scale=out_color_matrix=bt709:out_range=tv,format=yuv420p'],
    ...['-c:v', 'libx264', '-preset', 'medium', '-crf', '18'],
    ...['-color_primaries', 'bt709', '-color_trc', 'bt709', '-colorspace', 'bt709'],
    ...['-c:a', 'aac', '-b:a', '192k'],
    ...['-movflags', '+faststart', '-f', 'mp4', target],
  ];
}

export class VideoEncoder {
  private readonly process: ChildProcessWithoutNullStreams;
  private readonly ended: Promise<number | null>;
  private errors = '';
  private aborted = false;
  readonly partial: string;

  constructor(private readonly settings: EncoderSettings) {
    this.partial = `${settings.out}.partial`;
    this.process = spawn('ffmpeg', encoderArguments(settings, this.partial), { stdio: ['pipe', 'pipe', 'pipe'] });
    this.process.stderr.on('data', (chunk: Buffer) => (this.errors += chunk.toString()));
    this.process.stdout.resume();
    // A write after the encoder has gone fails here and is reported by `finish` or `write`.
    this.process.stdin.on('error', () => {});
    this.ended = new Promise((resolve, reject) => {
      this.process.on('error', reject);
      this.process.on('close', (code) => resolve(code));
    });
  }

  /** Hands one top-down RGBA frame to the encoder, waiting while its input is full. */
  async write(rgba: Uint8Array): Promise<void> {
    const expected = this.settings.width * this.settings.height * 4;
    if (rgba.length !== expected) throw new Error(`a frame of ${rgba.length} bytes where ${expected} were expected`);
    if (this.hasEnded()) throw this.failure();
    if (!this.process.stdin.write(rgba)) {
      await Promise.race([once(this.process.stdin, 'drain'), this.ended]);
      if (this.hasEnded()) throw this.failure();
    }
  }

  /** Ends the input, waits for the encoder and moves the file to its final name. */
  async finish(): Promise<void> {
    this.process.stdin.end();
    const code = await this.ended;
    if (code !== 0) {
      await rm(this.partial, { force: true });
      throw this.failure();
    }
    await rename(this.partial, this.settings.out);
  }

  /** Stops the encoder at once and removes what it wrote; safe to call at any time. */
  abort(): void {
    if (!this.hasEnded()) this.process.kill('SIGKILL');
    this.aborted = true;
    rmSync(this.partial, { force: true });
  }

  private hasEnded(): boolean {
    return this.aborted || this.process.exitCode !== null || this.process.signalCode !== null;
  }

  private failure(): Error {
    if (this.aborted) return new Error('the encoder failed: it was stopped');
    return new Error(`the encoder failed (ffmpeg exit status ${this.process.exitCode}): ${this.errors.trim()}`);
  }
}
