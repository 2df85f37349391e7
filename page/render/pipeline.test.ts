import { describe, expect, it } from 'vitest';
import { ClampToEdgeWrapping, DepthStencilFormat, HalfFloatType, NearestFilter, RGBAFormat, UnsignedInt248Type } from 'three';
import { createPipelineTargets } from './renderTargets';

describe('createPipelineTargets', () => {
  const targets = createPipelineTargets(320, 180);

  it('makes one 24/8 depth-stencil texture with nearest filtering', () => {
    expect(targets.depthStencil).toMatchObject({
      format: DepthStencilFormat,
      type: UnsignedInt248Type,
      minFilter: NearestFilter,
      magFilter: NearestFilter,
    });
  });

  it.each([
    ['gBuffer', 5, true],
    ['lightBuffer', 2, true],
    ['uiTarget', 1, false],
  ] as const)('%s: %i half-float RGBA attachments, nearest, clamped; shares the depth-stencil: %s', (key, count, shared) => {
    const target = targets[key];
    expect([target.width, target.height]).toEqual([320, 180]);
    expect(target.textures).toHaveLength(count);
    for (const texture of target.textures) {
      expect(texture).toMatchObject({
        format: RGBAFormat,
        type: HalfFloatType,
        minFilter: NearestFilter,
        magFilter: NearestFilter,
        wrapS: ClampToEdgeWrapping,
        wrapT: ClampToEdgeWrapping,
        generateMipmaps: false,
      });
    }
    expect(target.depthBuffer).toBe(true);
    expect(target.stencilBuffer).toBe(shared);
    expect(target.depthTexture === targets.depthStencil).toBe(shared);
  });
});
