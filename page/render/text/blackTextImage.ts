import { DataTexture, NearestFilter, type Texture } from 'three';

/** Stands in for the text image until the UI target exists, so no sampler reads nothing. */
export const blackTextImage: Texture = (() => {
  const texture = new DataTexture(new Uint8Array([0, 0, 0, 255]), 1, 1);
  texture.magFilter = NearestFilter;
  texture.minFilter = NearestFilter;
  texture.needsUpdate = true;
  return texture;
})();
