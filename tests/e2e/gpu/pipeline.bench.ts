import { expect, it } from 'vitest';
import { useGpuFixture } from './harness';
import type * as PipelineBenchFixture from './fixtures/pipelineBenchFixture';

// VELVOR_GPU_BENCH=1 npx vitest run --project gpu
const gpu = useGpuFixture<typeof PipelineBenchFixture>('pipelineBenchFixture', { width: 480, height: 270 });

const median = (values: number[]): number => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

it('times the pipeline passes at 480 x 270', async () => {
  await gpu.call('build', 64, 100);
  await gpu.call('renderFrames', 3);
  const samples = await gpu.call('renderFrames', 20);
  const names = Object.keys(samples[0].passes);
  for (const name of names) {
    console.log(`${name}: median ${median(samples.map((s) => s.passes[name])).toFixed(2)} ms`);
  }
  console.log(`frame (composer, GPU finished): median ${median(samples.map((s) => s.frame)).toFixed(2)} ms`);
  console.log(`draw calls per frame: ${samples[0].drawCalls}, triangles: ${samples[0].triangles}`);
  expect(names).toContain('BloomPass');
});
