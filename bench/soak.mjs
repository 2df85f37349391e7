#!/usr/bin/env node
// Entry of the soak benchmark (see soak.ts).
import { runMain } from '../harness/runMain.mjs';

await runMain(new URL('./soak.ts', import.meta.url));
