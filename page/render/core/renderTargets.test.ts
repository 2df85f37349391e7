// What the shaders rely on in the targets they write and read.
import { describe, expect, it } from 'vitest';
import { FloatType, HalfFloatType, NearestFilter, RGBAFormat } from 'three';
import { createPipelineTargets } from './renderTargets';
import { gBufferOutputs, lightBufferOutputs } from './shaderChunks';

/** The names of a chunk's `layout(location = i) out vec4 name;` declarations, by location. */
function declaredOutputs(glsl: string): string[] {
  const outputs: string[] = [];
  for (const [, location, name] of glsl.matchAll(/layout\(location = (\d+)\) out vec4 (\w+);/g)) {
    outputs[Number(location)] = name;
  }
  return outputs;
}

describe('the pipeline targets', () => {
  const targets = createPipelineTargets(320, 180);

  // Readers find an attachment by its name (the sampler uniforms are named
  // after the outputs): attachment i must hold what location i writes.
  it('name the geometry buffer attachments after the outputs the writing shaders declare at their locations', () => {
    expect(targets.gBuffer.textures.map((texture) => texture.name)).toEqual(declaredOutputs(gBufferOutputs));
  });

  it('give each light-buffer output its own attachment', () => {
    expect(new Set(targets.lightBuffer.textures).size).toBe(declaredOutputs(lightBufferOutputs).length);
  });

  // Normals, positions and motion are signed and reach beyond 1, and light
  // sums beyond 1: the float samplers need float texels. Readers that sample
  // with texture() must never get a position blended across an edge.
  it.each(['gBuffer', 'lightBuffer'] as const)('%s holds four float channels, sampled without blending', (key) => {
    for (const texture of targets[key].textures) {
      expect(texture.format, texture.name).toBe(RGBAFormat);
      expect([HalfFloatType, FloatType], texture.name).toContain(texture.type);
      expect([texture.minFilter, texture.magFilter], texture.name).toEqual([NearestFilter, NearestFilter]);
    }
  });
});
