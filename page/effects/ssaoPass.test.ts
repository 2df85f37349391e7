import { PerspectiveCamera } from 'three';
import { describe, expect, it } from 'vitest';
import { SeededRandom } from '../city/seededRandom';
import { createDepthStencilTexture, createGBuffer } from '../render/core/renderTargets';
import { SSAOPass } from './ssaoPass';

/** The page's generator, counting its draws. */
function pageRandom(): { random: () => number; draws: () => number } {
  const generator = new SeededRandom(123, 456, 789, 101112);
  let count = 0;
  return {
    random: () => {
      count++;
      return generator.next();
    },
    draws: () => count,
  };
}

const gBuffer = createGBuffer(48, 30, createDepthStencilTexture(48, 30));

describe('SSAOPass kernel and noise', () => {
  it('are bit-identical on two runs of the page seed, and take 288 + 128 values', () => {
    const first = pageRandom();
    const second = pageRandom();
    const a = new SSAOPass(gBuffer, new PerspectiveCamera(), first.random);
    const b = new SSAOPass(gBuffer, new PerspectiveCamera(), second.random);
    expect(first.draws()).toBe(12 * 12 * 2 + 32 * 4);
    expect(b.ssaoKernel).toEqual(a.ssaoKernel);
    expect(b.noiseTexture.image.data).toEqual(a.noiseTexture.image.data);
  });

  it('draws the noise first: the kernel is the same after 288 values from elsewhere', () => {
    const reference = new SSAOPass(gBuffer, new PerspectiveCamera(), pageRandom().random);
    const { random } = pageRandom();
    for (let i = 0; i < 288; i++) random();
    const values: number[] = [];
    for (let i = 0; i < 128; i++) values.push(random());
    let next = 0;
    const kernelOnly = new SSAOPass(gBuffer, new PerspectiveCamera(), () => (next < 288 ? (next++, 0.5) : values[next++ - 288]));
    expect(kernelOnly.ssaoKernel).toEqual(reference.ssaoKernel);
  });

  it('keeps rotation vectors in the xy square and samples in the +z half-ball, growing outwards', () => {
    const pass = new SSAOPass(gBuffer, new PerspectiveCamera(), pageRandom().random);
    const noise = Array.from(pass.noiseTexture.image.data);
    expect(noise).toHaveLength(12 * 12 * 4);
    for (let t = 0; t < 144; t++) {
      expect(Math.abs(noise[4 * t])).toBeLessThanOrEqual(1);
      expect(Math.abs(noise[4 * t + 1])).toBeLessThanOrEqual(1);
      expect([noise[4 * t + 2], noise[4 * t + 3]]).toEqual([0, 0]);
    }
    expect(pass.ssaoKernel).toHaveLength(96);
    for (let i = 0; i < 32; i++) {
      const [x, y, z] = pass.ssaoKernel.slice(3 * i, 3 * i + 3);
      expect(z).toBeGreaterThanOrEqual(0);
      expect(Math.hypot(x, y, z)).toBeLessThanOrEqual(0.1 + 0.9 * (i / 32) ** 2 + 1e-6);
    }
  });
});
