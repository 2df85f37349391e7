import { defineConfig } from 'vitest/config';
import type { TestProjectInlineConfiguration } from 'vitest/config';

type ProjectTest = NonNullable<TestProjectInlineConfiguration['test']>;

/**
 * An end-to-end project: its files run one after another (each drives a
 * browser or a window of its own on a busy machine), and it holds no
 * benchmark of Node's.
 */
const endToEnd = (name: string, test: ProjectTest): TestProjectInlineConfiguration => ({
  test: { name, environment: 'node', fileParallelism: false, benchmark: { include: [] }, ...test },
});

// Every suite, one project each; tools/run-tests.sh runs them by name
// (npx vitest run --project <name> [file filter]).
export default defineConfig({
  test: {
    projects: [
      // Node: the page's modules, the tools, the harness and the host's
      // scripts; the benchmarks of bench/ (npx vitest bench --run --project unit).
      {
        test: {
          name: 'unit',
          include: ['page/**/*.test.ts', 'tools/**/*.test.ts', 'harness/**/*.test.ts', 'tests/host/**/*.test.ts', 'tests/package/**/*.test.ts', 'bench/**/*.test.ts'],
          environment: 'node',
          benchmark: { include: ['bench/**/*.bench.ts'] },
        },
      },
      // Headless chromium with SwiftShader draws the page's own modules into
      // real targets (see tests/e2e/gpu/harness.ts). VELVOR_GPU_BENCH=1 runs
      // the benchmarks (gpu/**/*.bench.ts) instead, against a benchmark build
      // of the modules.
      endToEnd('gpu', {
        include: [process.env.VELVOR_GPU_BENCH === '1' ? 'tests/e2e/gpu/**/*.bench.ts' : 'tests/e2e/gpu/**/*.test.ts'],
        globalSetup: ['tests/e2e/gpu/globalSetup.ts'],
        testTimeout: 120_000,
        hookTimeout: 120_000,
      }),
      // The page's start-up and frame loop: headless chromium with SwiftShader
      // loads the built page. VELVOR_PLAYBACK_BENCH=1 also prints the
      // main-thread timings of the frame callback and the world update.
      endToEnd('playback', {
        include: ['tests/e2e/playback/**/*.test.ts'],
        globalSetup: ['tests/e2e/playback/globalSetup.ts'],
        testTimeout: 360_000,
        hookTimeout: 120_000,
      }),
      // The real executables under a virtual X display (the caller runs this
      // under xvfb-run); one window at a time.
      endToEnd('host', {
        include: ['tests/e2e/host/**/*.test.ts'],
        testTimeout: 240_000,
        hookTimeout: 60_000,
      }),
      // The whole show as a viewer sees it: the real executable under a
      // virtual X display (showHost, run under xvfb-run) and picture checks on
      // frames of the deterministic capture in headless chromium (pictures).
      // Each file starts the full show once.
      endToEnd('show', {
        include: ['tests/e2e/show/**/*.test.ts'],
        testTimeout: 120_000,
        hookTimeout: 900_000,
      }),
      // make video end to end: the full show starts once in headless chromium
      // and a short clip is encoded and probed. Start-up alone takes 5-10
      // minutes here, far longer on a busy machine.
      endToEnd('video', {
        include: ['tests/e2e/video/**/*.test.ts'],
        testTimeout: 60_000,
        hookTimeout: 3_600_000,
      }),
      // The built web page (make web) served over HTTP to headless chromium:
      // one full start-up of the show, slow under SwiftShader.
      endToEnd('web', {
        include: ['tests/e2e/web/**/*.test.ts'],
        testTimeout: 900_000,
        hookTimeout: 120_000,
      }),
    ],
  },
});
