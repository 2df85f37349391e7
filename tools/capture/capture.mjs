#!/usr/bin/env node
// Entry of the frame capture (see cli.ts).
import { runMain } from '../../harness/runMain.mjs';

await runMain(new URL('./cli.ts', import.meta.url));
