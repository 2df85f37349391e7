// The show's page for benchmarks: the page's own start-up, with the pass
// timings published on window. The capture replaces the browser's clock after
// start-up, so the timings keep the real clock taken here, before that.
import { frameTimings } from '../../page/render/pipelinePass';
import '../../page/main';

const now = performance.now.bind(performance);
frameTimings.start = (name: string): void => {
  frameTimings.marks.set(name, now());
};
frameTimings.end = (name: string): void => {
  frameTimings.measures.set(name, now() - (frameTimings.marks.get(name) ?? Number.NaN));
};

/** What the benchmark reads from the page. */
export interface BenchmarkWindow {
  __velvorBench: { measures: Map<string, number>; now: () => number };
}
(window as unknown as BenchmarkWindow).__velvorBench = { measures: frameTimings.measures, now };
