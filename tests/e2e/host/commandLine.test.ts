// The show executable's command line: help, version and refusals answer at
// once and never open a window (only a monitor number needs the display to
// be checked against).

import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { buildDir } from '../../../harness/paths';

function run(...args: string[]) {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const result = spawnSync(path.join(buildDir, 'velvor'), args, { encoding: 'utf8', env, timeout: 20_000 });
  return { status: result.status, signal: result.signal, stdout: result.stdout, stderr: result.stderr };
}

describe('the command line', () => {
  it('refuses a monitor the display does not have, with status 2 before any window', () => {
    // The test display has one monitor, 0.
    const result = spawnSync(path.join(buildDir, 'velvor'), ['--monitor=1'], { encoding: 'utf8', timeout: 20_000 });
    expect({ status: result.status, stdout: result.stdout, stderr: result.stderr }).toEqual({
      status: 2,
      stdout: '',
      stderr: 'velvor: there is no monitor 1: this display has 1 (0 to 0)\n',
    });
  });

  it('prints the help and the version on standard output and ends with 0', () => {
    const help = run('--windowed', '--help');
    expect(help).toMatchObject({ status: 0, stderr: '' });
    expect(help.stdout).toMatch(/^usage: velvor \[--windowed\[=WIDTHxHEIGHT\]\] \[--scale=S\] \[--monitor=N\] \[--mute\]/);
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
    [['--scale=0.2'], "velvor: --scale needs a number from 0.25 to 1, got '--scale=0.2'"],
    [['--scale=1.5'], "velvor: --scale needs a number from 0.25 to 1, got '--scale=1.5'"],
    [['--scale'], 'velvor: --scale needs a number from 0.25 to 1, as in --scale=0.5'],
    [['--monitor=x'], "velvor: --monitor needs a monitor number from 0, got '--monitor=x'"],
  ])('refuses %j with one line and the usage on standard error, status 2', (args, message) => {
    const result = run(...args);
    expect(result).toMatchObject({ status: 2, stdout: '' });
    const [first, ...rest] = result.stderr.split('\n');
    expect(first).toBe(message);
    expect(rest.join('\n')).toMatch(/^usage: velvor /);
  });
});
