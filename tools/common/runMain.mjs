// Runs a tool's TypeScript entry module through Vite's module runner: its
// `main` gets the command line; an error ends with its message and status 1,
// or the status it names (2 for a refused command line).
import { runnerImport } from 'vite';

export async function runMain(entry) {
  const { module } = await runnerImport(entry.pathname, { configFile: false, logLevel: 'warn' });
  try {
    await module.main(process.argv.slice(2));
  } catch (error) {
    console.error(error instanceof Error ? error.message : error);
    process.exitCode = Number.isInteger(error?.exitStatus) ? error.exitStatus : 1;
  }
}
