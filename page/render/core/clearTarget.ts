import type { WebGLRenderer } from 'three';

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
