import { type ChildProcess, execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import { buildDir } from './paths';

export interface HostOptions {
  /** argv[0] as the program sees it (the executable's path by default). */
  argv0?: string;
  /** The arguments after argv[0]. */
  args?: string[];
  /** Variables added to this process's environment. */
  env?: Record<string, string>;
}

// One running host executable with its standard output and standard error
// collected by line.
export class HostProcess {
  /** Standard output: the page's console lines. */
  readonly lines: string[] = [];
  /** When each line of standard output arrived (wall clock, ms). */
  readonly lineTimes: number[] = [];
  /** Standard error: the host's own messages (and its libraries'). */
  readonly errorLines: string[] = [];
  readonly exited: Promise<number | null>;
  readonly pid: number;
  private readonly child: ChildProcess;
  private waiters: Array<() => void> = [];

  // `executable`: a file name in the build folder, or a path.
  constructor(executable: string, options: HostOptions = {}) {
    this.child = spawn(path.resolve(buildDir, executable), options.args ?? [], {
      stdio: ['ignore', 'pipe', 'pipe'],
      argv0: options.argv0,
      env: { ...process.env, ...options.env },
    });
    this.pid = this.child.pid!;
    this.collect(this.child.stdout!, this.lines, this.lineTimes);
    this.collect(this.child.stderr!, this.errorLines);
    this.exited = new Promise((resolve) => this.child.on('exit', (code) => resolve(code)));
  }

  private collect(stream: NodeJS.ReadableStream, into: string[], times?: number[]): void {
    let pending = '';
    stream.on('data', (chunk: Buffer) => {
      const arrived = Date.now();
      pending += chunk.toString('utf8');
      const parts = pending.split('\n');
      pending = parts.pop()!;
      into.push(...parts);
      times?.push(...parts.map(() => arrived));
      for (const wake of this.waiters.splice(0)) wake();
    });
  }

  // Resolves with the first line that satisfies the test, or rejects after the timeout.
  // Lines before `from` are not considered.
  waitForLine(test: (line: string) => boolean, timeoutMs: number, from = 0): Promise<string> {
    return this.waitIn(this.lines, test, timeoutMs, from);
  }

  // The same on standard error.
  waitForErrorLine(test: (line: string) => boolean, timeoutMs: number, from = 0): Promise<string> {
    return this.waitIn(this.errorLines, test, timeoutMs, from);
  }

  private async waitIn(lines: string[], test: (line: string) => boolean, timeoutMs: number, from: number): Promise<string> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = lines.slice(from).find(test);
      if (found !== undefined) return found;
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`no matching line within ${timeoutMs} ms; got:\n${lines.join('\n')}`);
      await new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, Math.min(left, 500));
        this.waiters.push(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    }
  }

  async exitCodeWithin(timeoutMs: number): Promise<number | null> {
    const timeout = new Promise<'timeout'>((resolve) => setTimeout(() => resolve('timeout'), timeoutMs));
    const result = await Promise.race([this.exited, timeout]);
    if (result === 'timeout') throw new Error(`still running after ${timeoutMs} ms`);
    return result;
  }

  kill(): void {
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
  }
}

export function xdotool(...args: string[]): string {
  return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
}

// The toplevel window titled "velvor": its geometry from xwininfo.
export function velvorWindowGeometry(): { width: number; height: number; x: number; y: number } {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  const match = tree.split('\n').find((line) => line.includes('"velvor":'))?.match(/(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/);
  if (!match) throw new Error('no window titled "velvor":\n' + tree);
  const [, width, height, x, y] = match.map(Number);
  return { width, height, x, y };
}

export function screenSize(): { width: number; height: number } {
  const info = execFileSync('xwininfo', ['-root'], { encoding: 'utf8' });
  return {
    width: Number(info.match(/Width: (\d+)/)![1]),
    height: Number(info.match(/Height: (\d+)/)![1]),
  };
}

// The host writes each console message as one line, escaped: a backslash as
// "\\", line feed, carriage return and tab as "\n", "\r", "\t", other
// control characters as "\uXXXX" and bytes that are not UTF-8 as "\xXX".
export function unescapeLogText(text: string): string {
  const named: Record<string, string> = { n: '\n', r: '\r', t: '\t' };
  return text.replace(/\\(?:u([0-9a-f]{4})|x([0-9a-f]{2})|(.))/g, (_, unicode: string, byte: string, other: string) =>
    unicode ? String.fromCharCode(parseInt(unicode, 16)) : byte ? String.fromCharCode(parseInt(byte, 16)) : (named[other] ?? other),
  );
}

// The text of a console line of the page, or undefined for other lines.
export function consoleText(line: string): string | undefined {
  return line.startsWith('[console] ') ? unescapeLogText(line.slice('[console] '.length)) : undefined;
}
