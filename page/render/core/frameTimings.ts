/** Start time and duration (ms) of each pass's last run, keyed by pass name, read from `now`. */
export class FrameTimings {
  readonly marks = new Map<string, number>();
  readonly measures = new Map<string, number>();
  readonly #now: () => number;

  constructor(now: () => number = () => performance.now()) {
    this.#now = now;
  }

  start(name: string): void {
    this.marks.set(name, this.#now());
  }

  end(name: string): void {
    this.measures.set(name, this.#now() - (this.marks.get(name) ?? Number.NaN));
  }
}

/** The page's timing record unless the show is handed another; passes that share a name share an entry. */
export const frameTimings = new FrameTimings();
