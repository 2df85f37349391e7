// The show executable's command line, without a display: help, version and
// refusals answer at once and never try to open a window.

import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { buildDir } from './hostProcess';

function run(...args: string[]) {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const result = spawnSync(path.join(buildDir, 'velvor'), args, { encoding: 'utf8', env, timeout: 20_000 });
  return { status: result.status, signal: result.signal, stdout: result.stdout, stderr: result.stderr };
}

describe('the command line', () => {
  it('prints the help and the version on standard output and ends with 0', () => {
    const help = run('--windowed', '--help');
    expect(help).toMatchObject({ status: 0, stderr: '' });
    expect(help.stdout).toMatch(/^usage: velvor \[--windowed\[=WIDTHxHEIGHT\]\] \[--help\] \[--version\]\n/);
    expect(help.stdout).toContain('Escape');

    const version = run('--version');
    expect(version).toMatchObject({ status: 0, stderr: '' });
    // Built from a checkout: its commit, marked when it had local changes.
    expect(version.stdout).toMatch(/^velvor 0\.1\.0 \(revision [0-9a-f]{12}(-dirty)?\)\n$/);
  });

  it.each([
    [['--fullscreen'], "velvor: unknown option '--fullscreen'"],
    [['--windowed=1280x'], "velvor: --windowed needs WIDTHxHEIGHT with sides from 200 to 16384, got '--windowed=1280x'"],
    [['show.mp4'], "velvor: unexpected argument 'show.mp4'"],
  ])('refuses %j with one line and the usage on standard error, status 2', (args, message) => {
    const result = run(...args);
    expect(result).toMatchObject({ status: 2, stdout: '' });
    const [first, ...rest] = result.stderr.split('\n');
    expect(first).toBe(message);
    expect(rest.join('\n')).toMatch(/^usage: velvor /);
  });
});
