import { describe, expect, it } from 'vitest';
import { DepthStencilFormat, NearestFilter, UnsignedInt248Type } from 'three';
import { createPipelineTargets } from './renderTargets';

describe('createPipelineTargets', () => {
  const targets = createPipelineTargets(320, 180);

  it('makes one 24/8 depth-stencil texture with nearest filtering at the requested size', () => {
    expect(targets.depthStencil).toMatchObject({
      format: DepthStencilFormat,
      type: UnsignedInt248Type,
      minFilter: NearestFilter,
      magFilter: NearestFilter,
    });
    expect(targets.depthStencil.image).toMatchObject({ width: 320, height: 180 });
  });

  // The passes sample the attachments by index and test the geometry mark in
  // the shared stencil: both need separate textures and the one depth-stencil.
  it.each([
    ['gBuffer', 5, true],
    ['lightBuffer', 2, true],
    ['uiTarget', 1, false],
  ] as const)('%s: %i separate attachments at the requested size; on the shared depth-stencil: %s', (key, count, shared) => {
    const target = targets[key];
    expect([target.width, target.height]).toEqual([320, 180]);
    expect(new Set(target.textures).size).toBe(count);
    expect(target.stencilBuffer).toBe(shared);
    expect(target.depthTexture === targets.depthStencil).toBe(shared);
  });
});
