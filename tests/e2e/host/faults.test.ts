// The host under a hostile or broken page (the test page's attack keys): a
// console flood, oversized calls, printing, errors, tricky console text, a
// clipboard read and a page that hangs. Each case states its figure.

import { readFile, writeFile } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { consoleText, HostProcess, unescapeLogText, xdotool } from '../../../harness/hostProcess';
import { allProcesses, processTree, statusBytes } from '../../../harness/processTree';

const MiB = 1024 * 1024;

/** The page's report "check <name> <json>" after line `from`. */
async function report<T>(host: HostProcess, name: string, from: number, timeoutMs = 60_000): Promise<T> {
  const prefix = `check ${name} `;
  const line = await host.waitForLine((l) => consoleText(l)?.startsWith(prefix) ?? false, timeoutMs, from);
  return JSON.parse(consoleText(line)!.slice(prefix.length)) as T;
}

/** Presses a key and waits for the page's report of it. */
async function attack<T>(host: HostProcess, key: string, name: string, timeoutMs?: number): Promise<T> {
  const from = host.lines.length;
  xdotool('key', key);
  return report<T>(host, name, from, timeoutMs);
}

/** The host's own peak memory from now on: the kernel's high-water mark, reset. */
async function resetPeak(pid: number): Promise<number> {
  await writeFile(`/proc/${pid}/clear_refs`, '5');
  return statusBytes(pid, 'VmHWM');
}

/** CPU time the process has used, in seconds. */
async function cpuSeconds(pid: number): Promise<number> {
  const fields = (await readFile(`/proc/${pid}/stat`, 'utf8')).split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime, stime in ticks of 1/100 s
}

/** The X root's child windows. */
function rootWindows(): string[] {
  const tree = execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8' });
  return tree.split('\n').filter((line) => /^\s+0x[0-9a-f]+ /.test(line)).map((line) => line.trim());
}

const pageDone = (line: string) => consoleText(line) === 'check done true';

describe('the host under a hostile page', () => {
  let host: HostProcess;

  beforeAll(async () => {
    host = new HostProcess('velvor-testpage');
    await host.waitForLine(pageDone, 90_000);
  }, 120_000);
  afterAll(() => host?.kill());

  it('bounds a console flood: little host memory, calls answered at once, the loss counted', async () => {
    const from = host.lines.length;
    const before = await resetPeak(host.pid);
    type Answer = { ms: number; answer: { ok: boolean; error: string } };
    const found = await attack<{ messages: number; channel: Answer; log: Answer }>(host, 'l', 'flood', 120_000);
    const grown = (await statusBytes(host.pid, 'VmHWM')) - before;
    console.log(`flood: host peak +${(grown / MiB).toFixed(1)} MiB; call answered in ${found.channel.ms.toFixed(0)} ms ` +
      `(relay channel) and ${found.log.ms.toFixed(0)} ms (console.log)`);
    expect(grown).toBeLessThan(64 * MiB);
    for (const answer of [found.channel, found.log]) {
      expect(answer.answer).toEqual({ ok: false, error: 'Command plugin:process|kill not allowed by ACL' });
      expect(answer.ms).toBeLessThan(1000);
    }
    // Every message is either written (cut to 16 KiB) or counted as dropped.
    const lines = host.lines.slice(from);
    const written = (prefix: string) => lines.filter((l) => l.startsWith(`[console] ${prefix} `));
    const dropped = lines
      .map((l) => l.match(/^\[console\] (\d+) messages dropped$/)?.[1])
      .filter((n) => n !== undefined)
      .map(Number);
    const channel = written('flood-channel');
    const log = written('flood-log');
    console.log(`flood: written ${channel.length} + ${log.length}, dropped ${dropped.join(' + ')}`);
    expect(dropped.length).toBeGreaterThanOrEqual(2);
    expect(channel.length + log.length + dropped.reduce((a, b) => a + b, 0)).toBe(2 * found.messages);
    for (const line of [...channel, ...log]) {
      expect(line.length).toBeLessThanOrEqual('[console] '.length + 16 * 1024 + ' [cut]'.length);
      expect(line.endsWith(' [cut]')).toBe(true);
    }
  }, 180_000);

  it('refuses an oversized call in the page, before the host takes it', async () => {
    const cpu = await cpuSeconds(host.pid);
    const before = await resetPeak(host.pid);
    type Timed = { ms: number; ok: boolean; error: string };
    const found = await attack<Record<string, Timed>>(host, 'o', 'oversized');
    const cpuUsed = (await cpuSeconds(host.pid)) - cpu;
    const grown = (await statusBytes(host.pid, 'VmHWM')) - before;
    console.log(`oversized: 32 MiB calls refused in ${found.direct.ms.toFixed(0)} ms (page) and ` +
      `${found.relayed.ms.toFixed(0)} ms (relay); host CPU ${cpuUsed.toFixed(2)} s, peak +${(grown / MiB).toFixed(1)} MiB`);
    const tooLarge = { ok: false, error: 'invalid message: too large' };
    expect(found.direct).toMatchObject(tooLarge);
    expect(found.relayed).toMatchObject(tooLarge);
    expect(found.overCap).toMatchObject(tooLarge);
    expect(found.overCapInBytes).toMatchObject(tooLarge);
    // Just under the cap the host itself answers.
    expect(found.underCap).toEqual({ ok: false, error: 'Command plugin:process|kill not allowed by ACL' });
    // The host never held the 32 MiB (taking and copying 256 MiB cost it 2.35 s of CPU and 977 MiB).
    expect(grown).toBeLessThan(16 * MiB);
    expect(cpuUsed).toBeLessThan(0.25);
  });

  it('refuses printing without a dialog and without holding the page', async () => {
    const before = rootWindows();
    const found = await attack<{ ms: number }>(host, 'p', 'print');
    await new Promise((resolve) => setTimeout(resolve, 1000));
    console.log(`print: window.print() returned after ${found.ms.toFixed(1)} ms`);
    expect(found.ms).toBeLessThan(100);
    expect(rootWindows()).toEqual(before);
  });

  it("writes an error's name and message before its stack", async () => {
    const from = host.lines.length;
    await attack(host, 'e', 'page-errors');
    const errors = host.lines.slice(from).filter((l) => l.startsWith('[page error] ')).map((l) => unescapeLogText(l.slice(13)));
    const logged = host.lines.slice(from).map(consoleText).find((t) => t?.startsWith('logged: '));
    const frame = /\n.*velvor:\/\/localhost\/assets\/test\.js:\d+:\d+/;
    expect(errors.find((t) => t.startsWith('Error: thrown on purpose\n'))).toMatch(frame);
    expect(errors.find((t) => t.startsWith('TypeError: rejected on purpose\n'))).toMatch(frame);
    expect(logged).toMatch(/^logged: RangeError: logged on purpose\n/);
    expect(logged).toMatch(frame);
  });

  it('writes U+FFFD for a lone surrogate and escapes the characters that reorder a line', async () => {
    const from = host.lines.length;
    await attack(host, 't', 'console-texts');
    const lines = host.lines.slice(from);
    expect(lines).toContain('[console] lone \uFFFD high, \uFFFD low, pair \u{1F3B5}');
    expect(lines).toContain('[console] bidi \\u202e\\u2066\\u200f end');
  });

  it('lets a key press write the clipboard but no script read it', async () => {
    const found = await attack<{ written: string; wrote: { ok: boolean }; pasted: boolean; pastedText: string; read: string | null }>(
      host, 'c', 'clipboard');
    expect(found.wrote.ok).toBe(true);
    expect(execFileSync('xclip', ['-selection', 'clipboard', '-o'], { encoding: 'utf8', timeout: 10_000 })).toBe(found.written);
    expect(found).toMatchObject({ pasted: false, pastedText: '', read: null });
  });

  it('ends a hung web process, and on Escape ends the program with 0 within 5 s, leaving no helper', async () => {
    // Hung, with a key pressed that goes unanswered: the web process is
    // ended and the page reloaded.
    let from = host.lines.length;
    await attack(host, 'h', 'hanging');
    const pressed = Date.now();
    xdotool('key', 'a');
    await host.waitForErrorLine((l) => l === 'velvor: the web process was ended: not responding; reloading the page', 30_000);
    const endedAfter = Date.now() - pressed;
    // The reloaded page takes keys once its script runs, before its checks end.
    await host.waitForLine((l) => consoleText(l)?.startsWith('check page ') ?? false, 90_000, from);

    // Hung again: Escape ends the program, and every helper with it.
    from = host.lines.length;
    await attack(host, 'h', 'hanging');
    const helpers = (await processTree(host.pid)).slice(1).map((p) => p.pid);
    const escaped = Date.now();
    xdotool('key', 'Escape');
    const code = await host.exitCodeWithin(10_000);
    const exitedAfter = Date.now() - escaped;
    // Ended; a sandbox helper may wait a moment as a zombie for init.
    const left = (await allProcesses()).filter((p) => helpers.includes(p.pid) && !p.zombie);
    console.log(`hang: web process ended ${endedAfter} ms after an unanswered key; exit ${exitedAfter} ms after Escape`);
    expect(code).toBe(0);
    expect(exitedAfter).toBeLessThan(5000);
    expect(helpers.length).toBeGreaterThan(0);
    expect(left).toEqual([]);
  }, 180_000);
});
