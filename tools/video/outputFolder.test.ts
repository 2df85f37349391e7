import { spawnSync } from 'node:child_process';
import { chmod, mkdir, mkdtemp, readdir, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { UsageError } from '../common/usageError';
import { prepareOutputFolder } from './outputFolder';

const repoRoot = resolve(import.meta.dirname, '../..');

describe('prepareOutputFolder', () => {
  let scratch: string;
  beforeAll(async () => {
    scratch = await mkdtemp(join(tmpdir(), 'velvor-video-out-'));
    await writeFile(join(scratch, 'file'), '');
    await mkdir(join(scratch, 'clip.mp4'));
    await mkdir(join(scratch, 'locked'));
    await chmod(join(scratch, 'locked'), 0o555);
  });
  afterAll(async () => {
    await rm(scratch, { recursive: true, force: true });
  });

  it.each([
    ['an existing folder', 'clip-a.mp4', []],
    ['one missing folder', 'new/clip.mp4', ['new']],
    ['nested missing folders', 'a/b/c/clip.mp4', ['a', 'a/b', 'a/b/c']],
  ])('writes into %s, creating only what is missing', async (_, out, created) => {
    const path = join(scratch, out);
    expect(await prepareOutputFolder(path)).toEqual(created.map((folder) => join(scratch, folder)));
    expect((await stat(join(path, '..'))).isDirectory()).toBe(true);
    // The probe file is gone again, and no video is left behind.
    expect(await readdir(join(path, '..'))).not.toContain(`${out.split('/').pop()}.partial`);
  });

  const refusals: [string, () => string, string][] = [
    ['a folder that cannot be made (no recursive loop)', () => '/proc/none/x.mp4', 'cannot create the folder /proc/none'],
    ['a folder nothing can be written into', () => '/proc/x.mp4', 'cannot write into the folder /proc'],
    ['a file standing where the folder should be', () => join(scratch, 'file/clip.mp4'), 'is not a folder'],
    ['a path through a file', () => join(scratch, 'file/deeper/clip.mp4'), 'a part of the path is not a folder'],
    ['an --out that is a folder', () => join(scratch, 'clip.mp4'), 'is a folder'],
  ];
  it.each(refusals)('refuses %s at once, as a misuse', async (_, out, message) => {
    const started = Date.now();
    const error = await prepareOutputFolder(out()).catch((caught: unknown) => caught);
    expect(error).toBeInstanceOf(UsageError);
    expect((error as UsageError).message).toContain(message);
    expect(Date.now() - started).toBeLessThan(2000);
  });

  // Root writes through permission bits; the check is then left to the kernel's other refusals above.
  it.skipIf(process.getuid?.() === 0)('refuses a folder without write permission', async () => {
    await expect(prepareOutputFolder(join(scratch, 'locked/clip.mp4'))).rejects.toThrow('permission denied');
  });
});

// The tool itself: misuse ends with status 2 and one clear message, before
// any browser or encoder is started (each run costs the module runner's
// start-up, so two cases: a command line and an output folder).
describe('video.mjs refusals', () => {
  let page: string;
  beforeAll(async () => {
    page = await mkdtemp(join(tmpdir(), 'velvor-video-page-'));
    await writeFile(join(page, 'index.html'), '');
    await writeFile(join(page, 'deduv.mp3'), '');
  });
  afterAll(async () => {
    await rm(page, { recursive: true, force: true });
  });

  it.each([
    [() => ['--size', '64x36', '--fps'], '--fps needs a value'],
    [() => ['--page', page, '--out', '/proc/none/x.mp4'], 'cannot create the folder /proc/none for --out'],
  ])('%#: %s', (args, message) => {
    const result = spawnSync('node', ['tools/video/video.mjs', ...args()], { cwd: repoRoot, encoding: 'utf8', timeout: 60_000 });
    expect(result.status).toBe(2);
    expect(result.stderr).toContain(message);
    expect(result.stderr).not.toContain('starting the show');
  }, 60_000);
});
