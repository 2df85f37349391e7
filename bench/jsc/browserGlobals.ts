// What the page's modules expect of a browser and jsc-run lacks: a console
// (quiet: its output would only measure the terminal) and performance.now.
export {};

declare const now: () => number;

const quiet = (): void => {};
Object.assign(globalThis, {
  console: { log: quiet, table: quiet, time: quiet, timeEnd: quiet, warn: quiet, error: quiet, info: quiet, debug: quiet },
  performance: { now },
});
