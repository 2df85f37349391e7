#!/usr/bin/env node
// Entry of the frame-work benchmark in chromium (see frameWorkBrowser.ts).
import { runMain } from '../harness/runMain.mjs';

await runMain(new URL('./frameWorkBrowser.ts', import.meta.url));
