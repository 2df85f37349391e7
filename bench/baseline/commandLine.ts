// The baseline's command line: a build folder, the parts to run, a size and
// another revision for the per-pass and main-thread comparisons.

import { resolve } from 'node:path';

export const USAGE = `usage: node bench/baseline.mjs BUILD_DIR [PART...] [WIDTHxHEIGHT] [--vs REVISION]

Parts (none: host and chromium):
  host       the real executable on this X display: its size, start-up to the
             first frame, the logged preparation steps, peak memory
  chromium   the built show in headless chromium: start-up, main-thread time
             and draw calls at six show times, the ticker's cost, per-pass
             times at 480x270 and 960x540
  startup    start-up only, RUNS times each (default 5): the host to its first
             frame, chromium to the frame loop; medians and every run
  passes     per-pass times only, at WIDTHxHEIGHT or both sizes; with --vs the
             page of REVISION is loaded beside this tree's and drawn in turn,
             giving both times and their ratio
  mainthread the main thread's time per frame of the page as built, at
             WIDTHxHEIGHT (default 480x270), each pose drawn five times;
             with --vs beside the page of REVISION, drawn in turn

Run host and startup under a virtual display, e.g.
  xvfb-run -a -s "-screen 0 480x270x24" node bench/baseline.mjs build host chromium`;

const PARTS = ['host', 'chromium', 'startup', 'passes', 'mainthread'] as const;
export type Part = (typeof PARTS)[number];

export interface Request {
  build: string;
  parts: Set<Part>;
  size?: [number, number];
  revision?: string;
}

/** The command line read strictly: a misspelt part is an error, not a silent no-op. */
export function parseArguments(args: readonly string[]): Request | 'help' {
  if (args.includes('--help') || args.includes('-h')) return 'help';
  const [build, ...rest] = args;
  if (!build || build.startsWith('-')) throw new Error(`give the build folder first\n${USAGE}`);
  const request: Request = { build: resolve(build), parts: new Set() };
  for (let i = 0; i < rest.length; i++) {
    const arg = rest[i];
    if (arg === '--vs') {
      request.revision = rest[++i];
      if (!request.revision) throw new Error('--vs needs a git revision');
    } else if (/^\d+x\d+$/.test(arg)) {
      request.size = arg.split('x').map(Number) as [number, number];
    } else if ((PARTS as readonly string[]).includes(arg)) {
      request.parts.add(arg as Part);
    } else {
      throw new Error(`unknown argument ${arg}\n${USAGE}`);
    }
  }
  if ((request.size || request.revision) && !request.parts.has('passes') && !request.parts.has('mainthread')) {
    throw new Error('a size and --vs belong to the parts "passes" and "mainthread"');
  }
  if (request.parts.size === 0) request.parts = new Set(['host', 'chromium']);
  return request;
}
