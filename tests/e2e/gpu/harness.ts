// GPU test harness. Each test file opens a fixture page in headless chromium
// (SwiftShader WebGL 2) and calls the functions that a fixture module exports;
// the fixture draws with the page's own modules into real targets and returns
// float pixels as plain data.
//
// Adding a pass test:
//   1. Write tests/e2e/gpu/fixtures/<name>Fixture.ts. It imports the pass from
//      page/ and helpers from ./gpu (createTestRenderer, targetFromImage,
//      readTarget, readStencil, ...), and exports async or plain functions
//      whose arguments and results are JSON-like (FloatImage for pixels).
//      Keep targets small (64 x 48 or less): SwiftShader is slow.
//   2. In tests/e2e/gpu/<name>.test.ts:
//        const gpu = useGpuFixture<typeof import('./fixtures/<name>Fixture')>('<name>Fixture');
//        it('...', async () => { const image = await gpu.call('render', 0.5); ... });
//      useGpuFixture launches the browser before the file's tests and closes
//      it after them; gpu.messages holds the page's console output.
//   3. Run: npx vitest run --project gpu <name>
// A benchmark is a tests/e2e/gpu/<name>.bench.ts file run with
// VELVOR_GPU_BENCH=1; the modules are then served in 'benchmark' mode, where
// each PipelinePass waits for the GPU before its timing ends.

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, inject } from 'vitest';
import { launchBrowser, type TestBrowser } from '../../../harness/browser';

export interface ConsoleEntry {
  /** console method ('log', 'warning', 'error', ...) or 'pageerror' */
  type: string;
  text: string;
}

type Fn = (...args: never[]) => unknown;
type Exports<F> = { [K in keyof F as F[K] extends Fn ? K : never]: F[K] };

export interface GpuFixture<F> {
  /** Calls an exported function of the fixture module in the page and returns its (awaited) result. */
  call<K extends keyof Exports<F> & string>(
    name: K,
    ...args: F[K] extends Fn ? Parameters<F[K]> : never
  ): Promise<F[K] extends Fn ? Awaited<ReturnType<F[K]>> : never>;
  /** Everything the page wrote to its console so far, page errors included. */
  readonly messages: ConsoleEntry[];
  readonly page: Page;
}

export interface GpuFixtureOptions {
  /** Window (viewport) size; the page's window-sized objects take it. Default 64 x 48. */
  width?: number;
  height?: number;
}

/** Opens tests/e2e/gpu/fixtures/<module>.ts in a fresh browser for the tests of the calling file or describe block. */
export function useGpuFixture<F>(module: string, options: GpuFixtureOptions = {}): GpuFixture<F> {
  let browser: TestBrowser | undefined;
  let page: Page | undefined;
  const messages: ConsoleEntry[] = [];

  beforeAll(async () => {
    browser = await launchBrowser({ width: options.width ?? 64, height: options.height ?? 48 });
    const { context } = browser;
    page = context.pages()[0] ?? (await context.newPage());
    page.on('console', (message) => messages.push({ type: message.type(), text: message.text() }));
    page.on('pageerror', (error) => messages.push({ type: 'pageerror', text: String(error) }));
    await page.goto(inject('gpuServerUrl') + '/');
    // A string, so that the test runner's own transform leaves the import alone.
    const url = JSON.stringify(`/tests/e2e/gpu/fixtures/${module}.ts`);
    await page.evaluate(`import(${url}).then((fixture) => { window.gpuFixture = fixture; })`);
  });

  afterAll(async () => {
    await browser?.close();
  });

  return {
    messages,
    get page(): Page {
      if (!page) throw new Error('the fixture page opens in beforeAll');
      return page;
    },
    call(name, ...args) {
      if (!page) throw new Error('the fixture page opens in beforeAll');
      return page.evaluate(
        ({ name, args }) => {
          const fixture = (window as unknown as { gpuFixture: Record<string, (...a: unknown[]) => unknown> }).gpuFixture;
          return fixture[name](...args);
        },
        { name, args: args as unknown[] },
      ) as never;
    },
  };
}
