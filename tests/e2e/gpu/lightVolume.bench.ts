import { expect, it } from 'vitest';
import { useGpuFixture } from './harness';
import type * as LightVolumeBenchFixture from './fixtures/lightVolumeBenchFixture';

// VELVOR_GPU_BENCH=1 npx vitest run --project gpu lightVolume
// The whole city under SwiftShader takes minutes per frame of the geometry pass.
const gpu = useGpuFixture<typeof LightVolumeBenchFixture>('lightVolumeBenchFixture', { width: 480, height: 270 });

const median = (values: number[]): number => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const TIMEOUT = 900_000;

it('times the light-volume pass over the whole city from the text camera at 480 x 270', { timeout: TIMEOUT }, async () => {
  let start = performance.now();
  const { instances, inView } = await gpu.call('build');
  console.log(`city generated in ${((performance.now() - start) / 1000).toFixed(1)} s`);
  start = performance.now();
  await gpu.call('renderFrames', 1);
  console.log(`first frame in ${((performance.now() - start) / 1000).toFixed(1)} s`);
  const samples = await gpu.call('renderFrames', 3);
  console.log(`light instances: ${instances[0]} static + ${instances[1]} car = ${instances[0] + instances[1]}`);
  console.log(`of which reach into the view: ${inView[0]} static + ${inView[1]} car`);
  console.log(`kept by the pass's culling: ${samples[0].lightsInView}`);
  console.log(`LightVolumePass: median ${median(samples.map((s) => s.lightVolumePass)).toFixed(1)} ms over ${samples.length} frames`);
  console.log(`draw calls: ${samples[0].drawCalls}`);
  // Four full-screen draws (tile surfaces, light states, entry links, shading), whatever the
  // number of lights; the culling keeps every light that reaches into the view.
  expect(samples[0].drawCalls).toBe(4);
  expect(samples[0].lightsInView).toBeGreaterThanOrEqual(inView[0] + inView[1]);
});
