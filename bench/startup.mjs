// Start-up to the page's first console line: the host (page from its store)
// against a bare WebKitGTK view (the same files from disk), alternating runs.
// Run under a virtual display: xvfb-run -a node bench/startup.mjs <build dir>
import { spawn } from 'node:child_process';
import path from 'node:path';

const build = path.resolve(process.argv[2] ?? 'build');
const dist = path.resolve(import.meta.dirname, '..', 'dist');
const runs = Number(process.env.RUNS ?? 7);

function timeToFirstConsoleLine(command, args) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'ignore'] });
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${command}: no console line within 60 s`));
    }, 60_000);
    child.stdout.on('data', (chunk) => {
      if (!chunk.toString().includes('[console]')) return;
      const ms = Number(process.hrtime.bigint() - started) / 1e6;
      clearTimeout(timer);
      child.kill('SIGKILL');
      child.on('exit', () => resolve(ms));
    });
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const host = [];
const bare = [];
for (let i = 0; i < runs; i++) {
  host.push(await timeToFirstConsoleLine(path.join(build, 'velvor'), []));
  bare.push(await timeToFirstConsoleLine(path.join(build, 'bench', 'bare-view'), [dist]));
}
const h = median(host);
const b = median(bare);
console.log(`start-up to the first console line, median of ${runs}:`);
console.log(`  host (embedded store)   ${h.toFixed(0)} ms   [${host.map((v) => v.toFixed(0)).join(', ')}]`);
console.log(`  bare view (from disk)   ${b.toFixed(0)} ms   [${bare.map((v) => v.toFixed(0)).join(', ')}]`);
console.log(`  host overhead           ${(((h - b) / b) * 100).toFixed(1)} %`);
