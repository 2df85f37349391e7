// The soak benchmark: the show executable plays under a virtual display for a
// chosen number of minutes (one loop of the show each), while the resident
// memory of the host, web and network processes is sampled every minute and
// every page error is collected. It prints the samples and the growth from
// the end of the second loop to the end of the last: the first loop is
// warm-up (shaders, caches and the software renderer's pools fill in it).
//
//   xvfb-run -a -s "-screen 0 480x270x24" node bench/soak.mjs build [minutes]
//
// The goal over an hour: under 5 % growth and no page error.

import path from 'node:path';
import { consoleText, HostProcess } from '../harness/hostProcess';
import { isNetworkProcess, isWebProcess, processTree, statusBytes, type ProcessInfo } from '../harness/processTree';
import { FIRST_FRAME_LINE } from '../harness/showFacts';
const FIRST_FRAME_TIMEOUT_MS = 20 * 60_000;
const LOOP_MS = 60_000;
const GOAL_PERCENT = 5;

interface Sample {
  minute: number;
  host: number;
  web: number;
  network: number;
  loops: number;
}

const log = (message: string) => console.error(`soak: ${message}`);
const mib = (bytes: number) => (bytes / 2 ** 20).toFixed(1);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

async function residentBytes(processes: ProcessInfo[]): Promise<number> {
  const sizes = await Promise.all(processes.map((p) => statusBytes(p.pid, 'VmRSS').catch(() => 0)));
  return sizes.reduce((sum, size) => sum + size, 0);
}

async function sample(host: HostProcess, minute: number): Promise<Sample> {
  const tree = await processTree(host.pid);
  return {
    minute,
    host: await residentBytes(tree.filter((p) => p.pid === host.pid)),
    web: await residentBytes(tree.filter(isWebProcess)),
    network: await residentBytes(tree.filter(isNetworkProcess)),
    loops: host.lines.filter((line) => consoleText(line) === FIRST_FRAME_LINE).length,
  };
}

function growth(name: string, from: number, to: number): string {
  const percent = from > 0 ? ((to - from) / from) * 100 : 0;
  return `| ${name} | ${mib(from)} MiB | ${mib(to)} MiB | ${mib(to - from)} MiB | ${percent.toFixed(2)} % |`;
}

export async function main(args: string[]): Promise<number> {
  const build = path.resolve(args[0] ?? 'build');
  const minutes = Number(args[1] ?? 60);
  if (!(minutes >= 3)) throw new Error('soak: give at least 3 minutes (a warm-up loop and two more)');
  const executable = path.join(build, 'velvor');
  log(`starting ${executable}; waiting for its first frame (minutes without a GPU)`);
  const host = new HostProcess(executable);
  const ended = host.exited.then((code) => ({ code }));
  try {
    const started = Date.now();
    await host.waitForLine((line) => consoleText(line) === FIRST_FRAME_LINE, FIRST_FRAME_TIMEOUT_MS);
    log(`first frame after ${((Date.now() - started) / 1000).toFixed(0)} s; sampling every minute for ${minutes} minutes`);

    const firstFrame = Date.now();
    const samples: Sample[] = [];
    for (let minute = 1; minute <= minutes; minute++) {
      const wait = firstFrame + minute * LOOP_MS - Date.now();
      const result = await Promise.race([sleep(Math.max(0, wait)).then(() => null), ended]);
      if (result) throw new Error(`the show ended with ${result.code} after ${minute - 1} minutes:\n${host.errorLines.join('\n')}`);
      const taken = await sample(host, minute);
      samples.push(taken);
      const pageErrors = host.lines.filter((line) => line.startsWith('[page error]')).length;
      log(`minute ${minute}: host ${mib(taken.host)} MiB, web ${mib(taken.web)} MiB, network ${mib(taken.network)} MiB, loops ${taken.loops}, page errors ${pageErrors}`);
    }

    // The first loop is warm-up; growth counts from the end of the second.
    const first = samples[1];
    const last = samples[samples.length - 1];
    const total = (s: Sample) => s.host + s.web + s.network;
    const pageErrors = host.lines.filter((line) => line.startsWith('[page error]'));
    const totalPercent = ((total(last) - total(first)) / total(first)) * 100;
    const lines = [
      `Soak of ${minutes} minutes (${last.loops} loops of the show), resident memory at the end of the second loop and of the last:`,
      '',
      '| process | end of second loop | end of last loop | growth | growth % |',
      '|---|---|---|---|---|',
      growth('host', first.host, last.host),
      growth('web', first.web, last.web),
      growth('network', first.network, last.network),
      growth('all three', total(first), total(last)),
      '',
      'Every sample (MiB): minute, host, web, network, loops so far',
      ...samples.map((s) => `${s.minute} ${mib(s.host)} ${mib(s.web)} ${mib(s.network)} ${s.loops}`),
      '',
      `Page errors: ${pageErrors.length}`,
      ...pageErrors,
      '',
      `Goal (under ${GOAL_PERCENT} % growth, no page error): ${totalPercent < GOAL_PERCENT && pageErrors.length === 0 ? 'met' : 'missed'}`,
    ];
    console.log(lines.join('\n'));
    return 0;
  } finally {
    host.kill();
  }
}
