// Restarts and crashes of the host with the test page: nothing may be left
// behind, and a web process that keeps dying ends the host.

import { afterEach, describe, expect, it } from 'vitest';
import { consoleText, HostProcess, velvorWindowGeometry, xdotool } from '../../../harness/hostProcess';
import { allProcesses, commandLine, descriptorCount, environment, isWebProcess, processTree } from '../../../harness/processTree';

const pageDone = (line: string) => consoleText(line) === 'check done true';

/** The page's inner size as the test page reports it, from the lines after `from`. */
function pageSize(lines: string[], from: number): { width: number; height: number } {
  const report = lines.slice(from).map(consoleText).find((text) => text?.startsWith('check page '));
  if (!report) throw new Error('the page did not report its size');
  const { width, height } = JSON.parse(report.slice('check page '.length));
  return { width, height };
}

/** What a running host holds: its descriptors, its children, its name and command line. */
async function footprint(pid: number) {
  const all = await allProcesses();
  const children = all.filter((p) => p.parent === pid);
  return {
    name: all.find((p) => p.pid === pid)?.name,
    commandLine: await commandLine(pid),
    descriptors: await descriptorCount(pid),
    children: children.map((p) => p.name).sort(),
    zombies: children.filter((p) => p.zombie).length,
  };
}

describe('the host across restarts and crashes', () => {
  let host: HostProcess | undefined;
  afterEach(() => host?.kill());

  it('restarts three times keeping its descriptors, children, name, command line and window level', async () => {
    const windowed = { width: 400, height: 240 };
    host = new HostProcess('velvor-testpage', { argv0: 'velvor-testpage-restarted', args: ['--windowed=400x240'] });
    await host.waitForLine(pageDone, 90_000);
    const started = { ...(await footprint(host.pid)), page: pageSize(host.lines, 0) };
    const startedEnvironment = await environment(host.pid);
    const restarts = [];
    for (let restart = 1; restart <= 3; restart++) {
      const from = host.lines.length;
      xdotool('key', 'r');
      await host.waitForLine(pageDone, 90_000, from);
      restarts.push({ ...(await footprint(host.pid)), page: pageSize(host.lines, from) });
    }
    const restartedEnvironment = await environment(host.pid);
    // The kernel names the process after the file it runs, never "exe"; the
    // options hold across restarts.
    expect(started).toMatchObject({
      name: 'velvor-testpage',
      commandLine: ['velvor-testpage-restarted', '--windowed=400x240'],
      zombies: 0,
      page: windowed,
    });
    expect(velvorWindowGeometry()).toMatchObject(windowed);
    expect(restarts).toEqual([restarts[0], restarts[0], restarts[0]]);
    // The host sets variables for its web process; the next start gets the
    // environment the first one had.
    expect(restartedEnvironment).toEqual(startedEnvironment);
    expect(startedEnvironment.MALLOC_MMAP_THRESHOLD_).toBeUndefined();
    // The first start may hold descriptors inherited from whatever started
    // it (xvfb-run passes one on); a restart passes on none but 0-2.
    expect({ ...restarts[0], descriptors: 0 }).toEqual({ ...started, descriptors: 0 });
    expect(restarts[0].descriptors).toBeLessThanOrEqual(started.descriptors);
    // An exit code whose low byte is 0 must not read as success.
    xdotool('key', '4');
    expect(await host.exitCodeWithin(10_000)).toBe(1);
  }, 360_000);

  it('reloads the page when its web process dies, and ends with 1 when it dies again within a minute', async () => {
    host = new HostProcess('velvor-testpage');
    await host.waitForLine(pageDone, 90_000);
    const killWebProcess = async () => {
      const web = (await processTree(host!.pid)).filter(isWebProcess);
      expect(web.length).toBeGreaterThan(0);
      for (const process of web) globalThis.process.kill(process.pid, 'SIGKILL');
    };

    const from = host.lines.length;
    await killWebProcess();
    await host.waitForErrorLine((line) => line === 'velvor: the web process crashed; reloading the page', 10_000);
    await host.waitForLine(pageDone, 90_000, from);

    await killWebProcess();
    expect(await host.exitCodeWithin(15_000)).toBe(1);
    expect(host.errorLines).toContain(
      'velvor: the web process crashed again within 60 s of the last time; the show cannot run, ending with exit status 1',
    );
  }, 240_000);
});
