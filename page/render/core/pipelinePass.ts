import type { WebGLRenderer, WebGLRenderTarget } from 'three';
import { Pass } from 'three/examples/jsm/postprocessing/Pass.js';
import { frameTimings, type FrameTimings } from './frameTimings';
import { waitForGpu } from './gpuWait';

/** Something a pass makes and disposes of: a target, material, texture or geometry. */
export interface PassResource {
  dispose(): void;
}

/**
 * Base of the page's own passes. The composer calls `render(renderer, write,
 * read)`; this brackets the subclass's `pass(renderer, read, write)` with the
 * timing marks. An own pass never draws to the canvas.
 *
 * A pass that produces the next composer image either writes `write` and keeps
 * `needsSwap` true, or draws over `read` and sets `needsSwap` false.
 *
 * Every own enumerable field holding a number or a colour becomes a property
 * of the pass's sheet object (see bindPassToSheet), so only the animatable
 * parameters may be such fields; keep other numbers in `#private` fields.
 *
 * What a pass makes it registers as it makes it, through `own`; `dispose`
 * disposes of all of it together, so nothing made can be forgotten.
 */
export abstract class PipelinePass extends Pass {
  readonly name: string;
  #timings = frameTimings;
  /** What the pass made, each with the way it is released. */
  readonly #owned = new Map<PassResource, () => void>();

  constructor(name: string) {
    super();
    this.name = name;
  }

  /** Sends the pass's run times to `timings` from now on. */
  recordTimesIn(timings: FrameTimings): void {
    this.#timings = timings;
  }

  override render(renderer: WebGLRenderer, writeBuffer: WebGLRenderTarget, readBuffer: WebGLRenderTarget): void {
    this.#timings.start(this.name);
    this.pass(renderer, readBuffer, writeBuffer);
    // Benchmark builds wait for the GPU so that each pass's time is its own.
    if (import.meta.env.MODE === 'benchmark') waitForGpu(renderer);
    this.#timings.end(this.name);
  }

  abstract pass(renderer: WebGLRenderer, read: WebGLRenderTarget, write: WebGLRenderTarget): void;

  /**
   * Registers something the pass made, to be released with the pass (by its
   * own `dispose` unless `release` says otherwise); returns it.
   */
  protected own<T extends PassResource>(made: T, release: (made: T) => void = (owned) => owned.dispose()): T {
    this.#owned.set(made, () => release(made));
    return made;
  }

  /**
   * Releases `old` now, if the pass made it, and owns `made` in its place;
   * returns `made`. Called per frame with the same texture most of the time:
   * then there is nothing to do.
   */
  protected replaceOwned<T extends PassResource>(old: T | null, made: T): T {
    if (old === made) return made;
    if (old !== null) {
      this.#owned.get(old)?.();
      this.#owned.delete(old);
    }
    return this.own(made);
  }

  /** Disposes of everything the pass made, never of what it was handed. */
  override dispose(): void {
    for (const release of this.#owned.values()) release();
    this.#owned.clear();
  }
}
