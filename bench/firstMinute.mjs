#!/usr/bin/env node
// Entry of the first-minute measurement (see firstMinute.ts): loads the TypeScript
// modules through Vite's module runner and passes the command line on.
import { runnerImport } from 'vite';

const { module } = await runnerImport(new URL('./firstMinute.ts', import.meta.url).pathname, {
  configFile: false,
  logLevel: 'warn',
});
try {
  await module.main(process.argv.slice(2));
} catch (error) {
  console.error(error instanceof Error ? error.message : error);
  process.exitCode = 1;
}
