// The video's folder, checked before the long start-up: created when missing
// (one level at a time: a recursive mkdir loops on paths such as /proc/none),
// and shown writable by creating the very file the encoder writes first.

import { mkdir, open, rm, stat } from 'node:fs/promises';
import { dirname } from 'node:path';
import { UsageError } from '../common/usageError';

function reason(error: unknown): string {
  const code = (error as NodeJS.ErrnoException).code;
  const messages: Record<string, string> = {
    EACCES: 'permission denied',
    EPERM: 'not permitted',
    EROFS: 'read-only file system',
    ENOENT: 'no such file or directory',
    ENOTDIR: 'a part of the path is not a folder',
    ENOSPC: 'no space left on the device',
    EISDIR: 'is a folder',
  };
  return (code && messages[code]) ?? (error instanceof Error ? error.message : String(error));
}

/**
 * Makes sure `partial` (the encoder's file under `out`'s folder) can be
 * written. Returns the folders it created, outermost first; throws a
 * UsageError naming the path and the reason otherwise.
 */
export async function prepareOutputFolder(out: string, partial = `${out}.partial`): Promise<string[]> {
  const existing = await stat(out).catch(() => undefined);
  if (existing?.isDirectory()) throw new UsageError(`--out ${out} is a folder; name an .mp4 file`);

  const missing: string[] = [];
  let folder = dirname(out);
  for (;;) {
    const found = await stat(folder).then(
      (stats) => stats,
      (error: NodeJS.ErrnoException) => {
        if (error.code === 'ENOENT') return undefined;
        throw new UsageError(`cannot use the folder ${folder} for --out: ${reason(error)}`);
      },
    );
    if (found) {
      if (!found.isDirectory()) throw new UsageError(`cannot use the folder of --out: ${folder} is not a folder`);
      break;
    }
    missing.unshift(folder);
    if (dirname(folder) === folder) break;
    folder = dirname(folder);
  }
  for (const path of missing) {
    await mkdir(path).catch((error: unknown) => {
      throw new UsageError(`cannot create the folder ${path} for --out: ${reason(error)}`);
    });
  }
  const file = await open(partial, 'w').catch((error: unknown) => {
    throw new UsageError(`cannot write into the folder ${dirname(out)} for --out: ${reason(error)}`);
  });
  await file.close();
  await rm(partial, { force: true });
  return missing;
}
