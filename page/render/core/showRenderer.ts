import { WebGLRenderer } from 'three';

/**
 * The renderer the show draws with, on `canvas` at `width` × `height` CSS
 * pixels: WebGL 2 with a logarithmic depth buffer and stencil, no
 * antialiasing, one pixel per CSS pixel, and no clear unless a pass asks.
 */
export function createShowRenderer(canvas: HTMLCanvasElement, width: number, height: number): WebGLRenderer {
  const renderer = new WebGLRenderer({
    canvas,
    powerPreference: 'high-performance',
    antialias: false,
    depth: true,
    stencil: true,
    logarithmicDepthBuffer: true,
    precision: 'highp',
  });
  renderer.autoClear = false;
  renderer.autoClearStencil = false;
  renderer.setSize(width, height);
  return renderer;
}
