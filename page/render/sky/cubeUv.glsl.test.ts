import { describe, expect, it } from 'vitest';
import { cubeUvDefines, cubeUvSize } from './cubeUv.glsl';

describe('cube-UV reading constants', () => {
  it.each([
    // The page's sky: a 2048-texel-wide image gives a 1536 × 2048 atlas.
    [2048, 9, 1 / 1536, 1 / 2048],
    // Small atlases keep the 7 · 16-texel minimum width per face row.
    [256, 6, 1 / 336, 1 / 256],
    [64, 4, 1 / 336, 1 / 64],
  ])('an atlas %i texels high: max mip %i, texel %f × %f', (height, maxMip, texelWidth, texelHeight) => {
    expect(cubeUvSize(height)).toEqual({ maxMip, texelWidth, texelHeight });
  });

  it('writes the defines as GLSL float literals', () => {
    expect(cubeUvDefines(2048)).toEqual({
      CUBEUV_MAX_MIP: '9.0',
      CUBEUV_TEXEL_WIDTH: String(1 / 1536),
      CUBEUV_TEXEL_HEIGHT: String(1 / 2048),
    });
  });
});
