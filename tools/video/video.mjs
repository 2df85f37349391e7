#!/usr/bin/env node
// Entry of the video maker (see cli.ts).
import { runMain } from '../common/runMain.mjs';

await runMain(new URL('./cli.ts', import.meta.url));
