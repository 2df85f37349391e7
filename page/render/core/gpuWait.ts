import { FloatType, HalfFloatType, type WebGLRenderer } from 'three';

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
