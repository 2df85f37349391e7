#!/usr/bin/env node
// Entry of the first-minute measurement (see firstMinute.ts).
import { runMain } from '../harness/runMain.mjs';

await runMain(new URL('./firstMinute.ts', import.meta.url));
