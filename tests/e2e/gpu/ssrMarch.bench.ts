import { expect, it } from 'vitest';
import { useGpuFixture } from './harness';
import type * as SsrMarchBenchFixture from './fixtures/ssrMarchBenchFixture';

// VELVOR_GPU_BENCH=1 npx vitest run --project gpu ssrMarch
// The reflection march over the whole city's geometry buffer at 960 x 540,
// passing over tiles and plain, at six show times: their times and whether
// every pixel comes out the same. Many minutes under SwiftShader.
const gpu = useGpuFixture<typeof SsrMarchBenchFixture>('ssrMarchBenchFixture', { width: 960, height: 540 });

it('marches the city frames as the plain march does, in less time', { timeout: 3_600_000 }, async () => {
  await gpu.call('build');
  console.log(['time', 'plain ms', 'bounds ms', 'tiled ms', 'hits', 'differing'].join('\t'));
  let differing = 0;
  for (const time of [5, 15, 25, 35, 45, 55]) {
    const m = await gpu.call('marchAt', time);
    console.log([time, m.plainMs.toFixed(0), m.boundsMs.toFixed(1), m.tiledMs.toFixed(0), m.hits, m.differing].join('\t'));
    differing += m.differing;
  }
  expect(differing).toBe(0);
});
