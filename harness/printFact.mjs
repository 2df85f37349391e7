#!/usr/bin/env node
// Entry of printFact.ts.
import { runMain } from './runMain.mjs';

await runMain(new URL('./printFact.ts', import.meta.url));
