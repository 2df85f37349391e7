// Loads a TypeScript module through Vite's module runner and calls its
// `main` with this process's arguments (a number it returns is the exit
// status): the entry of each benchmark.
import { runnerImport } from 'vite';

export async function runMain(moduleUrl) {
  const { module } = await runnerImport(new URL(moduleUrl).pathname, { configFile: false, logLevel: 'warn' });
  try {
    const status = await module.main(process.argv.slice(2));
    if (typeof status === 'number') process.exitCode = status;
  } catch (error) {
    console.error(error instanceof Error ? error.message : error);
    process.exitCode = 1;
  }
}
