// The built show in headless chromium (SwiftShader), driven by the
// deterministic capture: start-up, main-thread time per frame and the update
// ticker's cost at fixed show times.

import type { ProbeWindow } from '../../harness/pageProbe';
import { ShowCapture } from '../../harness/showCapture';
import { FRAME_TIMES, sampleFrames } from './frameSamples';
import { PREPARATION_STEPS, preparationTimes } from './hostFigures';
import { measurePasses, SIZES } from './passFigures';
import { log, median, ms, seconds, type Row } from './table';

const TICKER_CALLS = 1000;

export async function measureChromium(): Promise<Row[]> {
  const rows: Row[] = [];
  log('chromium: loading the show as built at 480 x 270');
  const capture = await ShowCapture.open({ width: 480, height: 270, log });
  try {
    const steps = preparationTimes(capture.console);
    rows.push(
      { figure: 'chromium: start-up to the frame loop', value: seconds(capture.startupMs) },
      { figure: 'chromium: start-up to the end of the first frame', value: seconds(capture.firstFrameMs) },
      ...PREPARATION_STEPS.map((step) => ({ figure: `chromium: ${step}`, value: steps.has(step) ? ms(steps.get(step)!) : 'not logged' })),
    );
    const [samples] = await sampleFrames(capture);
    rows.push(
      { figure: 'chromium 480 x 270: main-thread time per frame (median)', value: ms(median(samples.map((s) => s.mainThread))) },
      { figure: 'chromium 480 x 270: frame to GPU finished (median)', value: ms(median(samples.map((s) => s.total))) },
      { figure: 'draw calls per frame (median)', value: String(median(samples.map((s) => s.calls))) },
      { figure: 'triangles per frame (median)', value: median(samples.map((s) => s.triangles)).toLocaleString('en') },
    );
    await capture.updateTo(FRAME_TIMES[FRAME_TIMES.length - 1]);
    const perCall = await capture.page.evaluate((calls) => {
      const probe = (window as unknown as ProbeWindow).__velvorProbe;
      const start = probe.now();
      for (let i = 0; i < calls; i++) probe.show!.tick();
      return (probe.now() - start) / calls;
    }, TICKER_CALLS);
    rows.push(
      { figure: `update ticker: one world update (mean of ${TICKER_CALLS})`, value: ms(perCall) },
      { figure: 'update ticker: main-thread share at 250 calls per second', value: `${((perCall * 250) / 10).toFixed(1)} %` },
    );
  } finally {
    await capture.close();
  }

  rows.push(...(await measurePasses(SIZES)));
  return rows;
}
