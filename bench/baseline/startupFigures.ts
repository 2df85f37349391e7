// Start-up alone, several runs: the host to its first frame, chromium to the
// frame loop.

import { buildPage } from '../../harness/pageBuild';
import { ShowCapture } from '../../harness/showCapture';
import { measureHost } from './hostFigures';
import { log, median, seconds, type Row } from './table';

/** Start-up only, `runs` times each: the host to its first frame, chromium to the frame loop. */
export async function measureStartups(executable: string, runs: number): Promise<Row[]> {
  const host: number[] = [];
  const chromium: number[] = [];
  const page = await buildPage();
  for (let run = 1; run <= runs; run++) {
    log(`start-up run ${run} of ${runs}`);
    host.push((await measureHost(executable)).firstFrameMs);
    const capture = await ShowCapture.open({ width: 480, height: 270, pageDir: page.dir, log });
    chromium.push(capture.startupMs);
    await capture.close();
  }
  await page.remove();
  const spread = (values: number[]) => values.map((value) => (value / 1000).toFixed(1)).join(', ');
  return [
    { figure: `host: start-up to the first frame (median of ${runs}; runs ${spread(host)} s)`, value: seconds(median(host)) },
    {
      figure: `chromium 480 x 270: start-up to the frame loop (median of ${runs}; runs ${spread(chromium)} s)`,
      value: seconds(median(chromium)),
    },
  ];
}
