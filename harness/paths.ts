// Where things are: the source tree and the build folder of the executables.
import path from 'node:path';

export const repoRoot = path.resolve(import.meta.dirname, '..');
/** The build folder: VELVOR_BUILD_DIR, or build/ in the source tree. */
export const buildDir = process.env.VELVOR_BUILD_DIR ?? path.join(repoRoot, 'build');
