#!/usr/bin/env node
// Entry of the city's generation in a cold JavaScriptCore (see jscGenerate.ts).
import { runMain } from '../harness/runMain.mjs';

await runMain(new URL('./jscGenerate.ts', import.meta.url));
