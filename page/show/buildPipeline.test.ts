import {
  CubeTexture,
  LoadingManager,
  Material,
  Matrix4,
  RenderTarget,
  ShaderMaterial,
  Texture,
  WebGLCubeRenderTarget,
  WebGLRenderTarget,
  type WebGLRenderer,
} from 'three';
import type { ISheet } from '@theatre/core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { bloomCompositeMaterial, bloomDownsampleMaterial, bloomUpsampleMaterial, BloomPass } from '../effects/bloomPass';
import { boxBlurMaterial } from '../effects/boxBlurMaterial';
import { SavePass } from '../effects/savePass';
import { SSAOPass } from '../effects/ssaoPass';
import { SSRPass } from '../effects/ssrPass';
import { MainCamera } from '../playback/mainCamera';
import { World } from '../playback/world';
import { skyGBufferMaterial } from '../render/gBufferPass';
import { lightVolumeMaterial } from '../render/lightVolumeMaterial';
import { fullScreenQuad } from '../render/pipelinePass';
import { createPipelineTargets } from '../render/renderTargets';
import { textureCopyMaterial } from '../render/textureOutputPass';
import { assemblePipeline } from './buildPipeline';

afterEach(() => vi.restoreAllMocks());

/** Counts dispose calls per object; a disposed target takes its depth texture with it, as the renderer does. */
function countDisposals(): Map<object, number> {
  const counts = new Map<object, number>();
  const count = (owner: object) => counts.set(owner, (counts.get(owner) ?? 0) + 1);
  vi.spyOn(Texture.prototype, 'dispose').mockImplementation(function (this: Texture) {
    count(this);
  });
  vi.spyOn(Material.prototype, 'dispose').mockImplementation(function (this: Material) {
    count(this);
  });
  vi.spyOn(RenderTarget.prototype, 'dispose').mockImplementation(function (this: RenderTarget) {
    count(this);
    this.depthTexture?.dispose();
  });
  return counts;
}

describe('Pipeline.dispose', () => {
  it('disposes of each target, texture and material it made once, and of nothing it was handed', () => {
    const textReading = new ShaderMaterial({
      uniforms: {
        u_time: { value: 0 },
        uiTexture: { value: null },
        textProjectionMatrix: { value: new Matrix4() },
        textViewMatrix: { value: new Matrix4() },
      },
    });
    const renderer = { getPixelRatio: () => 1 } as WebGLRenderer;
    const world = new World(renderer, new MainCamera(4 / 3), {} as ISheet, new LoadingManager(), {
      textReadingMaterials: [textReading],
    });
    const targets = createPipelineTargets(32, 24);
    const environment = {
      environmentCube: new WebGLCubeRenderTarget(4),
      irradianceCube: new CubeTexture(),
      prefiltered: new WebGLRenderTarget(4, 4),
      brdfLut: new Texture(),
    };
    const pipeline = assemblePipeline(world, targets, environment, () => 0.5);
    const passes = pipeline.composer.passes;
    const find = <T>(type: abstract new (...args: never[]) => T): T => passes.find((pass) => pass instanceof type) as T;
    const ssao = find(SSAOPass);
    const ssr = find(SSRPass);

    const counts = countDisposals();
    pipeline.dispose();

    const twice = [...counts].filter(([, n]) => n > 1).map(([owner]) => owner.constructor.name);
    expect(twice).toEqual([]);
    const made = [
      targets.depthStencil,
      targets.gBuffer,
      targets.lightBuffer,
      targets.uiTarget,
      pipeline.composer.renderTarget1,
      pipeline.composer.renderTarget2,
      ...Object.values(environment),
      find(SavePass).buffer,
      ssao.ssaoBuffer,
      ssao.ssaoBuffer2,
      ssao.noiseTexture,
      ssr.ssrBuffer,
      ssr.blurBuffer,
      ...find(BloomPass).blurChain,
    ];
    expect(made.filter((owned) => counts.get(owned) !== 1)).toEqual([]);
    const handed = [
      textReading,
      lightVolumeMaterial,
      skyGBufferMaterial,
      textureCopyMaterial,
      boxBlurMaterial,
      bloomDownsampleMaterial,
      bloomUpsampleMaterial,
      bloomCompositeMaterial,
      fullScreenQuad.material,
    ];
    expect(handed.filter((shared) => counts.has(shared))).toEqual([]);
  });
});
