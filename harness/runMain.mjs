// Runs a TypeScript entry module through Vite's module runner: its `main`
// gets the command line, and a number it returns is the exit status; an error
// ends with its message and status 1, or the status it names (2 for a
// refused command line). The entry of every tool and benchmark.
import { runnerImport } from 'vite';

export async function runMain(entry) {
  const { module } = await runnerImport(new URL(entry).pathname, { configFile: false, logLevel: 'warn' });
  try {
    const status = await module.main(process.argv.slice(2));
    if (typeof status === 'number') process.exitCode = status;
  } catch (error) {
    console.error(error instanceof Error ? error.message : error);
    process.exitCode = Number.isInteger(error?.exitStatus) ? error.exitStatus : 1;
  }
}
