import { expect, it } from 'vitest';
import { useGpuFixture } from './harness';
import type * as CityFrameBenchFixture from './fixtures/cityFrameBenchFixture';

// VELVOR_GPU_BENCH=1 npx vitest run --project gpu cityFrame
const gpu = useGpuFixture<typeof CityFrameBenchFixture>('cityFrameBenchFixture', { width: 480, height: 270 });

const median = (values: number[]): number => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

it('times the main thread of the geometry and light-volume passes over the whole city', async () => {
  const generation = await gpu.call('build');
  console.log(`populateWorld (generate and convert) in the browser: ${generation.toFixed(0)} ms`);
  for (const pose of ['start', 'end'] as const) {
    // SwiftShader takes seconds per frame of the whole city: one warm-up frame, five timed.
    await gpu.call('renderFrames', pose, 1);
    const samples = await gpu.call('renderFrames', pose, 5);
    const m = (key: keyof CityFrameBenchFixture.FrameSample): string => median(samples.map((s) => s[key])).toFixed(1);
    console.log(
      `${pose} pose: geometry pass ${samples[0].geometryCalls} draw calls, main thread ${m('geometry')} ms, ` +
        `GPU finished ${m('geometryFinished')} ms, scene matrix updates alone ${m('matrixUpdate')} ms; light volumes ${samples[0].lightCalls} draw calls, ` +
        `main thread ${m('lights')} ms, GPU finished ${m('lightsFinished')} ms (medians)`,
    );
    expect(samples[0].lightCalls).toBe(2);
  }
}, 900_000);
