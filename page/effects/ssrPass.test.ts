import { PerspectiveCamera, Texture } from 'three';
import { describe, expect, it } from 'vitest';
import { createDepthStencilTexture, createGBuffer } from '../render/core/renderTargets';
import { SSRPass, ssrBlurSize } from './ssrPass';

describe('SSRPass blur buffer', () => {
  it.each([
    [1920, 1080, 960, 540],
    [1001, 563, 500.5, 281.5],
  ])('%i × %i: resolution %f × %f, texels its integer part', (width, height, halfWidth, halfHeight) => {
    expect(ssrBlurSize(width, height).toArray()).toEqual([halfWidth, halfHeight]);
    const gBuffer = createGBuffer(width, height, createDepthStencilTexture(width, height));
    const pass = new SSRPass(gBuffer, new PerspectiveCamera(), new Texture(), new Texture(), new Texture());
    expect([pass.blurBuffer.width, pass.blurBuffer.height]).toEqual([Math.floor(halfWidth), Math.floor(halfHeight)]);
    // The full-size buffer sees the geometry mark.
    expect(pass.ssrBuffer.depthTexture).toBe(gBuffer.depthTexture);
  });
});
