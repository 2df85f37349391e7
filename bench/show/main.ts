// The show's page for benchmarks: the page's own start-up, with the pass
// timings kept in a record of its own and published on window. The capture
// replaces the browser's clock after start-up, so the record reads the real
// clock taken here, before that.
import { FrameTimings } from '../../page/render/core/frameTimings';
import type { DriverWindow } from '../../page/show/showDriver';
import { startShowPage } from '../../page/show/showPage';

const now = performance.now.bind(performance);
const timings = new FrameTimings(now);

/** What the benchmark reads from the page. */
export interface BenchmarkWindow {
  __velvorBench: { measures: Map<string, number>; now: () => number };
}
(window as unknown as BenchmarkWindow).__velvorBench = { measures: timings.measures, now };

const canvas = document.getElementById('canvas');
if (canvas instanceof HTMLCanvasElement) void startShowPage(canvas, { timings, driver: (window as DriverWindow).showDriver });
