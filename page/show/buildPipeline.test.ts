import {
  Color,
  CubeTexture,
  WebGLRenderTarget,
  LoadingManager,
  Material,
  Matrix4,
  RenderTarget,
  ShaderMaterial,
  Texture,
  WebGLCubeRenderTarget,
  type WebGLRenderer,
} from 'three';
import { getProject, type ISheet } from '@theatre/core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { bloomCompositeMaterial, bloomDownsampleMaterial, bloomUpsampleMaterial, BloomPass } from '../effects/bloomPass';
import { boxBlurMaterial } from '../effects/boxBlurMaterial';
import { SavePass } from '../effects/savePass';
import { SSAOPass } from '../effects/ssaoPass';
import { SSRPass } from '../effects/ssrPass';
import { SHEET_ID, bindPassToSheet, storedProjectState } from '../playback/animationProject';
import { MainCamera } from '../playback/mainCamera';
import { World } from '../playback/world';
import { skyGBufferMaterial } from '../render/gbuffer/gBufferPass';
import { lightVolumeMaterial } from '../render/lights/lightVolumeMaterial';
import { fullScreenQuad } from '../render/core/fullScreenQuad';
import { createPipelineTargets } from '../render/core/renderTargets';
import { textureCopyMaterial } from '../render/output/textureOutputPass';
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

/** The show's pipeline at a tiny size on a stand-in renderer, world and environment maps. */
function tinyPipeline() {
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
  return { pipeline: assemblePipeline(world, targets, environment, () => 0.5), targets, environment, textReading };
}

describe('Pipeline.dispose', () => {
  it('disposes of each target, texture and material it made once, and of nothing it was handed', () => {
    const { pipeline, targets, environment, textReading } = tinyPipeline();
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

describe('the pipeline on its targets', () => {
  // A sampler is named after the attachment it reads: a pass that binds
  // another attachment (an index off by one) reads the wrong quantity.
  it('binds every sampler named after a geometry-buffer attachment to that attachment', () => {
    const made: ShaderMaterial[] = [];
    const setValues = ShaderMaterial.prototype.setValues;
    vi.spyOn(ShaderMaterial.prototype, 'setValues').mockImplementation(function (
      this: ShaderMaterial,
      values: Parameters<ShaderMaterial['setValues']>[0],
    ) {
      made.push(this);
      setValues.call(this, values);
    });
    const { targets } = tinyPipeline();
    const attachments = new Map(targets.gBuffer.textures.map((texture) => [texture.name, texture]));

    const readers = made.filter((material) => Object.keys(material.uniforms).some((name) => attachments.has(name)));
    expect(readers.length).toBeGreaterThan(0);
    const misbound = readers.flatMap((material) =>
      Object.entries(material.uniforms)
        .filter(([name, uniform]) => attachments.has(name) && uniform.value !== attachments.get(name))
        .map(([name, uniform]) => `${material.name}.${name} <- ${(uniform.value as Texture | null)?.name}`),
    );
    expect(misbound).toEqual([]);
  });

  // The geometry pass leaves stencil 1 on geometry; later passes test that
  // mark in whatever buffer they draw into.
  it('puts every buffer a pass draws into with the geometry mark on the one depth-stencil texture', () => {
    const { pipeline, targets } = tinyPipeline();
    const ssr = pipeline.composer.passes.find((pass) => pass instanceof SSRPass) as SSRPass;
    const marked = {
      gBuffer: targets.gBuffer,
      lightBuffer: targets.lightBuffer,
      composer1: pipeline.composer.renderTarget1,
      composer2: pipeline.composer.renderTarget2,
      reflections: ssr.ssrBuffer,
    };
    for (const [name, target] of Object.entries(marked)) {
      expect(target.depthTexture === targets.depthStencil, name).toBe(true);
      expect(target.stencilBuffer, name).toBe(true);
    }
  });
});

describe('the pipeline bound to the stored project', () => {
  let projects = 0;
  /** A fresh project from the stored state, so each case binds into its own sheet. */
  const storedSheet = () => getProject(`velvor project ${++projects}`, { state: storedProjectState }).sheet(SHEET_ID);

  it('gives every pass its effective values before binding returns', () => {
    const passes = tinyPipeline().pipeline.composer.passes;
    const sheet = storedSheet();
    for (const p of passes) bindPassToSheet(p, sheet);
    const [, , ssao, , ibl, iblOutput, sky, , , bokeh, bloom] = passes as unknown as Record<string, unknown>[];

    // The stored entry "scale" matches no field.
    expect(ssao).toMatchObject({ KERNEL_SIZE: 32, SCALE: 1 });
    expect(ibl).toMatchObject({ irradianceIntensity: 0.3, iblGamma: 2.53, iblExposure: 1.75 });
    expect((ibl.constantAmbientLight as Color).toArray()).toEqual([0, 0, 0]);
    expect(iblOutput).toMatchObject({ intensity: 1, mode: 'replace' });
    expect(sky).toMatchObject({ exposure: 0.27, gamma: 1.98, fogAmount: 0.001 });
    expect(bokeh).toMatchObject({ focus: 98.7, aperture: 0.002, maxBlur: 0.00775 });
    expect(bloom.bloomStrength).toBeCloseTo(0.07, 12);
    expect(bloom.filterRadius).toBe(0.005);
  });

  // Any number or colour a pass holds in a public field becomes animatable:
  // these lists are the passes' parameters and nothing else.
  it('keys sheet objects by pass name, unnamed passes as "RenderPass", with the animatable fields', () => {
    const sheet = storedSheet();
    const object = vi.spyOn(sheet, 'object');
    for (const p of tinyPipeline().pipeline.composer.passes) bindPassToSheet(p, sheet);
    expect(object.mock.calls.map(([key, props]) => [key, Object.keys(props)])).toEqual([
      ['GBufferPass', []],
      ['GBufferPass', []],
      ['SSAOPass', ['KERNEL_SIZE', 'SCALE']],
      ['LightVolumePass', []],
      ['IBLPass', ['irradianceIntensity', 'iblGamma', 'iblExposure', 'constantAmbientLight']],
      ['IBL Diffuse output', ['intensity']],
      ['SkyPass', ['exposure', 'gamma', 'fogAmount']],
      ['SSRPass', []],
      ['SavePass', []],
      ['BokehPass', ['focus', 'aperture', 'maxBlur']],
      ['BloomPass', ['bloomStrength', 'filterRadius']],
      ['RenderPass', []],
    ]);
  });
});
