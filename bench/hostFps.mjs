#!/usr/bin/env node
// Entry of the frames-per-second measurement (see hostFps.ts).
import { runMain } from '../harness/runMain.mjs';

await runMain(new URL('./hostFps.ts', import.meta.url));
