// The show's music as the video's sound: decoded in full (seeking inside a
// VBR MP3 lands only near the asked time), then cut by samples.

import { spawn } from 'node:child_process';

export const SAMPLE_RATE = 44100;
export const CHANNELS = 2;
/** Bytes per sample frame of signed 16-bit interleaved PCM. */
const FRAME_BYTES = 2 * CHANNELS;

/** Decodes a sound file to 44.1 kHz stereo signed 16-bit little-endian PCM. */
export function decodeToPcm(file: string): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const decoder = spawn(
      'ffmpeg',
      ['-nostdin', '-hide_banner', '-loglevel', 'error', '-i', file, '-f', 's16le', '-acodec', 'pcm_s16le', '-ar', String(SAMPLE_RATE), '-ac', String(CHANNELS), 'pipe:1'],
      { stdio: ['ignore', 'pipe', 'pipe'] },
    );
    const chunks: Buffer[] = [];
    let errors = '';
    decoder.stdout.on('data', (chunk: Buffer) => chunks.push(chunk));
    decoder.stderr.on('data', (chunk: Buffer) => (errors += chunk.toString()));
    decoder.on('error', reject);
    decoder.on('close', (code) => {
      if (code === 0) resolve(Buffer.concat(chunks));
      else reject(new Error(`decoding ${file} failed (ffmpeg exit status ${code}): ${errors.trim()}`));
    });
  });
}

/**
 * The PCM of show seconds [from, to): sample frames round(from × rate) up to
 * round(to × rate); silence where the music is shorter than the range.
 */
export function cutPcm(pcm: Buffer, from: number, to: number): Buffer {
  const first = Math.round(from * SAMPLE_RATE);
  const end = Math.round(to * SAMPLE_RATE);
  const cut = Buffer.alloc(Math.max(0, end - first) * FRAME_BYTES);
  pcm.copy(cut, 0, Math.min(first * FRAME_BYTES, pcm.length), Math.min(end * FRAME_BYTES, pcm.length));
  return cut;
}
