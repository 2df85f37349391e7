// Frames of the loaded shows drawn at fixed show times, each timed by the
// page's own clock, with the draw calls, triangles and per-pass times.

import type { ProbeWindow } from '../../harness/pageProbe';
import { ShowCapture } from '../../harness/showCapture';
import type { BenchmarkWindow } from '../show/main';
import { log } from './table';

/** Show times of the measured frames, spread over the flight. */
export const FRAME_TIMES = [5, 15, 25, 35, 45, 55];

export interface FrameSample {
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
export async function sampleFrames(...captures: ShowCapture[]): Promise<FrameSample[][]> {
  const samples: FrameSample[][] = captures.map(() => []);
  for (const time of [FRAME_TIMES[0], ...FRAME_TIMES]) {
    log(`chromium: frame at ${time} s`);
    for (let i = 0; i < captures.length; i++) samples[i].push(await sampleFrame(captures[i], time));
  }
  return samples.map((frames) => frames.slice(1));
}
