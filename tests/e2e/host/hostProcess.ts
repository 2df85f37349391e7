import { type ChildProcess, execFileSync, spawn } from 'node:child_process';
import path from 'node:path';

export const repoRoot = path.resolve(import.meta.dirname, '../../..');
export const buildDir = process.env.VELVOR_BUILD_DIR ?? path.join(repoRoot, 'build');

// One running host executable with its standard output collected by line.
export class HostProcess {
  readonly lines: string[] = [];
  readonly exited: Promise<number | null>;
  private readonly child: ChildProcess;
  private waiters: Array<() => void> = [];

  constructor(executable: string) {
    this.child = spawn(path.join(buildDir, executable), [], { stdio: ['ignore', 'pipe', 'pipe'] });
    let pending = '';
    this.child.stdout!.on('data', (chunk: Buffer) => {
      pending += chunk.toString('utf8');
      const parts = pending.split('\n');
      pending = parts.pop()!;
      this.lines.push(...parts);
      for (const wake of this.waiters.splice(0)) wake();
    });
    this.child.stderr!.resume();
    this.exited = new Promise((resolve) => this.child.on('exit', (code) => resolve(code)));
  }

  // Resolves with the first line that satisfies the test, or rejects after the timeout.
  // Lines before `from` are not considered.
  async waitForLine(test: (line: string) => boolean, timeoutMs: number, from = 0): Promise<string> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = this.lines.slice(from).find(test);
      if (found !== undefined) return found;
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`no matching line within ${timeoutMs} ms; got:\n${this.lines.join('\n')}`);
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

export function consoleText(line: string): string | undefined {
  return line.startsWith('[console] ') ? line.slice('[console] '.length) : undefined;
}
