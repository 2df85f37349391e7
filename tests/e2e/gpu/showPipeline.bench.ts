import { expect, it } from 'vitest';
import { useGpuFixture } from './harness';
import type * as ShowPipelineBenchFixture from './fixtures/showPipelineBenchFixture';

// VELVOR_GPU_BENCH=1 npx vitest run --project gpu showPipeline
// Start-up preparation of the page's sky and the time of each of the twelve
// passes over the whole city at 0 s, 30 s and 60 s. Under SwiftShader this
// takes many minutes: the first frame compiles every shader, and the
// geometry pass over the whole city is slow.
const gpu = useGpuFixture<typeof ShowPipelineBenchFixture>('showPipelineBenchFixture', { width: 480, height: 270 });

const TIMEOUT = 3_600_000;

it('times start-up preparation and every pass at 480 x 270 at 0 s, 30 s and 60 s', { timeout: TIMEOUT }, async () => {
  const built = await gpu.call('build');
  console.log(`city generated and converted: ${built.cityMs.toFixed(0)} ms`);
  console.log(`environment cube (1024 per face): ${built.environmentCubeMs.toFixed(1)} ms`);
  for (const label of ['irradiance map', 'prefilter map', 'brdf lut']) {
    console.log(gpu.messages.find((m) => m.text.startsWith(label))?.text ?? `${label}: not logged`);
  }
  console.log(`buildPipeline as a whole: ${built.pipelineMs.toFixed(0)} ms`);

  // The first frame compiles the shaders; it is not reported.
  await gpu.call('renderAt', 0);
  const columns: ShowPipelineBenchFixture.PassTime[][] = [];
  for (const time of [0, 30, 60]) columns.push(await gpu.call('renderAt', time));
  console.log(['pass', '0 s', '30 s', '60 s'].join('\t'));
  columns[0].forEach(({ name }, i) => console.log([name, ...columns.map((c) => c[i].ms.toFixed(1))].join('\t')));
  console.log(['total', ...columns.map((c) => c.reduce((sum, p) => sum + p.ms, 0).toFixed(1))].join('\t'));
  expect(columns[0]).toHaveLength(12);
});
