import type { DataTexture, LoadingManager } from 'three';
import { RGBELoader } from 'three/examples/jsm/loaders/RGBELoader.js';

/** The sky image, served from the page's own origin. */
export const SKY_IMAGE = 'belfast_sunset_puresky_2k.hdr';

/**
 * Loads the equirectangular Radiance image as a linear half-float texture
 * (linear filters, no mipmaps, first scanline at v = 1). An image that never
 * arrives leaves the promise pending; a decoding error is logged by the loader.
 */
export function loadSkyImage(loadingManager: LoadingManager, url: string): Promise<DataTexture> {
  return new Promise((resolve) => new RGBELoader(loadingManager).load(url, resolve));
}
