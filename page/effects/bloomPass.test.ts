import { describe, expect, it, vi } from 'vitest';
import type { ISheet } from '@theatre/core';
import { bindPassToSheet } from '../playback/animationProject';
import { BloomPass, bloomChainSizes } from './bloomPass';

describe('bloom chain sizes', () => {
  it.each([
    [1920, 1080, [[960, 540], [480, 270], [240, 135], [120, 67.5], [60, 33.75]], [[960, 540], [480, 270], [240, 135], [120, 67], [60, 33]]],
    // Odd sizes halve without rounding; no level falls below one texel.
    [1001, 7, [[500.5, 3.5], [250.25, 1.75], [125.125, 1], [62.5625, 1], [31.28125, 1]], [[500, 3], [250, 1], [125, 1], [62, 1], [31, 1]]],
    [64, 48, [[32, 24], [16, 12], [8, 6], [4, 3], [2, 1.5]], [[32, 24], [16, 12], [8, 6], [4, 3], [2, 1]]],
  ])('%i x %i: resolutions %j, texels %j', (width, height, resolutions, texels) => {
    expect(bloomChainSizes(width, height).map((size) => size.toArray())).toEqual(resolutions);
    const pass = new BloomPass(0.1, 0.005, width, height);
    expect(pass.blurChain.map((target) => [target.width, target.height])).toEqual(texels);
  });
});

describe('BloomPass on the animation sheet', () => {
  it('exposes exactly bloomStrength and filterRadius, and takes the stored values', () => {
    const object = vi.fn((_key: string, _props: Record<string, unknown>) => ({
      onValuesChange: (callback: (values: Record<string, unknown>) => void) => callback({ bloomStrength: 0.07, filterRadius: 0.005 }),
    }));
    const pass = new BloomPass(0.1, 0.005, 64, 48);
    bindPassToSheet(pass, { object } as unknown as ISheet);
    const [key, props] = object.mock.calls[0];
    expect(key).toBe('BloomPass');
    expect(Object.keys(props)).toEqual(['bloomStrength', 'filterRadius']);
    expect(pass.bloomStrength).toBe(0.07);
  });
});
