// Facts of the show that code outside the page reads too (the capture, the
// tests, the benchmarks). Importing this module builds nothing.

/** Length of a run in seconds. */
export const SHOW_DURATION = 60;
/** The music's tempo. */
export const SHOW_BPM = 140;
/** The update ticker's asked-for period, ms: below the platform's minimum, so the ticker fires every TICKER_STEP. */
export const TICKER_PERIOD_MS = 0.05;
/** Seconds between update-ticker calls: browsers hold repeating timers to at least 4 ms. */
export const TICKER_STEP = 0.004;
/** Simulated seconds per world update. */
export const WORLD_STEP = 0.05;
