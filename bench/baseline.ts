// The show's performance baseline: start-up, preparation steps, per-pass
// times, draw calls, main-thread time per frame, the update ticker's cost,
// the executable's size and peak memory. Prints one Markdown table.
// Each part lives in bench/baseline/; `node bench/baseline.mjs --help` names them.

import { join } from 'node:path';
import { measureChromium } from './baseline/chromiumFigures';
import { parseArguments, USAGE } from './baseline/commandLine';
import { executableSize, measureHost } from './baseline/hostFigures';
import { measureMainThread } from './baseline/mainThreadFigures';
import { measurePasses, SIZES, sourcesAt } from './baseline/passFigures';
import { measureStartups } from './baseline/startupFigures';
import type { Row } from './baseline/table';

export async function main(args: readonly string[]): Promise<void> {
  const request = parseArguments(args);
  if (request === 'help') {
    console.log(USAGE);
    return;
  }
  const executable = join(request.build, 'velvor');
  const rows: Row[] = [];
  if (request.parts.has('host')) rows.push(...(await executableSize(executable)), ...(await measureHost(executable)).rows);
  if (request.parts.has('chromium')) rows.push(...(await measureChromium()));
  if (request.parts.has('startup')) rows.push(...(await measureStartups(executable, Number(process.env.RUNS ?? 5))));
  if (request.parts.has('passes') || request.parts.has('mainthread')) {
    const other = request.revision ? await sourcesAt(request.revision) : undefined;
    try {
      if (request.parts.has('passes')) rows.push(...(await measurePasses(request.size ? [request.size] : SIZES, other)));
      if (request.parts.has('mainthread')) rows.push(...(await measureMainThread(request.size ?? [480, 270], other)));
    } finally {
      await other?.remove();
    }
  }
  console.log('| figure | value |');
  console.log('|---|---|');
  for (const row of rows) console.log(`| ${row.figure} | ${row.value} |`);
}
