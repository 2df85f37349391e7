#!/usr/bin/env node
// Entry of the performance baseline (see baseline.ts).
import { runMain } from '../harness/runMain.mjs';

await runMain(new URL('./baseline.ts', import.meta.url));
