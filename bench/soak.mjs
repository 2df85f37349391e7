#!/usr/bin/env node
// Entry of the soak benchmark (see soak.ts): loads the TypeScript modules
// through Vite's module runner and passes the command line on.
import { runnerImport } from 'vite';

const { module } = await runnerImport(new URL('./soak.ts', import.meta.url).pathname, {
  configFile: false,
  logLevel: 'warn',
});
try {
  process.exitCode = await module.main(process.argv.slice(2));
} catch (error) {
  console.error(error instanceof Error ? error.message : error);
  process.exitCode = 1;
}
