#!/usr/bin/env node
// Entry of the video maker (see cli.ts).
import { runMain } from '../../harness/runMain.mjs';

await runMain(new URL('./cli.ts', import.meta.url));
