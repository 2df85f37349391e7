import { BoxGeometry, FloatType, HalfFloatType, Mesh, type WebGLRenderer, type WebGLRenderTarget } from 'three';
import { FullScreenQuad, Pass } from 'three/examples/jsm/postprocessing/Pass.js';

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

  /** Releases `old` now, if the pass made it, and owns `made` in its place; returns `made`. */
  protected replaceOwned<T extends PassResource>(old: T | null, made: T): T {
    if (old !== null && old !== made) {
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

const floatTexel = new Float32Array(4);
const byteTexel = new Uint8Array(4);

/**
 * Returns once the GPU has carried out what was issued so far: reading one
 * texel of the current target back cannot complete earlier. (gl.finish()
 * does not block in every browser.)
 */
export function waitForGpu(renderer: WebGLRenderer): void {
  const gl = renderer.getContext();
  const type = renderer.getRenderTarget()?.texture.type;
  if (type === FloatType || type === HalfFloatType) gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.FLOAT, floatTexel);
  else gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, byteTexel);
}

/**
 * The one full-screen triangle, clip corners (-1, 3), (-1, -1), (3, -1), drawn
 * with an orthographic camera. A pass sets its material and renders it into
 * the current target.
 */
export const fullScreenQuad = new FullScreenQuad();

/** Vertex stage of own full-screen materials; fragments derive uv from gl_FragCoord / u_resolution. */
export const fullScreenVertexShader = /* glsl */ `
precision highp float;

void main() {
  gl_Position = vec4(position.xy, 0.0, 1.0);
}
`;

/** Unit cube centred on its origin; the geometry pass scales it around the camera to mark the sky. */
export const skyBox = new Mesh(new BoxGeometry(1, 1, 1));

/**
 * Clears the chosen buffers of the current render target. The colour and depth
 * masks are opened first: the last material drawn may have closed them, and a
 * masked clear silently leaves the old values.
 */
export function clearTarget(renderer: WebGLRenderer, color: boolean, depth: boolean, stencil: boolean): void {
  if (color) renderer.state.buffers.color.setMask(true);
  if (depth) renderer.state.buffers.depth.setMask(true);
  renderer.clear(color, depth, stencil);
}
