import { FullScreenQuad } from 'three/examples/jsm/postprocessing/Pass.js';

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
