import { Color, CubeTexture, DataTexture, Object3D, OrthographicCamera, PerspectiveCamera, Scene, Texture } from 'three';
import type { Pass } from 'three/examples/jsm/postprocessing/Pass.js';
import { getProject, types } from '@theatre/core';
import { describe, expect, it, vi } from 'vitest';
import { BloomPass } from '../effects/bloomPass';
import { BokehPass } from '../effects/bokehPass';
import { SavePass } from '../effects/savePass';
import { SSAOPass } from '../effects/ssaoPass';
import { SSRPass } from '../effects/ssrPass';
import { createAcesOutputPass } from '../render/acesOutputPass';
import { GBufferPass } from '../render/gBufferPass';
import { IBLPass } from '../render/iblPass';
import { LightVolumePass } from '../render/lightVolumePass';
import { createPipelineTargets } from '../render/renderTargets';
import { SkyPass } from '../render/skyPass';
import { TextLayerPass } from '../render/textLayerPass';
import { TextureOutputPass } from '../render/textureOutputPass';
import { SHEET_ID, bindObjectToSheet, bindPassToSheet, storedProjectState } from './animationProject';
import { MainCamera } from './mainCamera';

vi.mock('@theatre/core', async (importOriginal) => {
  const actual = await importOriginal<typeof import('@theatre/core')>();
  return { ...actual, types: { ...actual.types, number: vi.fn(actual.types.number) } };
});

let projects = 0;
/** A fresh project from the stored state, so each case binds into its own sheet. */
const storedSheet = () => getProject(`velvor project ${++projects}`, { state: storedProjectState }).sheet(SHEET_ID);

/** The pipeline's own passes in frame order, built at a tiny size with stand-in environment maps. */
function pipelinePasses(): Pass[] {
  const targets = createPipelineTargets(8, 8);
  const camera = new MainCamera(1);
  const cube = new CubeTexture();
  const brdfTable = new Texture();
  const frame = { time: 0, halfBeat: 0 };
  const ssao = new SSAOPass(targets.gBuffer, camera, Math.random);
  const save = new SavePass(8, 8);
  return [
    new TextLayerPass(new Scene(), new OrthographicCamera(), targets.uiTarget, frame),
    new GBufferPass(new Scene(), camera, targets.gBuffer),
    ssao,
    new LightVolumePass(new Scene(), camera, new PerspectiveCamera(), targets.gBuffer, targets.lightBuffer),
    // The prefiltered atlas's height sets the shader's reading constants.
    new IBLPass(camera, targets.gBuffer, targets.lightBuffer, ssao.ssaoBuffer.texture, cube, new DataTexture(null, 16, 64), brdfTable),
    new TextureOutputPass('IBL Diffuse output', targets.lightBuffer.textures[0], 'replace', 1),
    new SkyPass(targets.gBuffer, cube, camera),
    new SSRPass(targets.gBuffer, camera, save.buffer.texture, targets.lightBuffer.textures[1], brdfTable),
    save,
    new BokehPass(targets.gBuffer, frame),
    new BloomPass(0.1, 0.005, 8, 8),
    createAcesOutputPass(),
  ];
}

describe('bindPassToSheet with the stored project', () => {
  it('gives every pass its effective values before binding returns', () => {
    const sheet = storedSheet();
    const passes = pipelinePasses();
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
    for (const p of pipelinePasses()) bindPassToSheet(p, sheet);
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

  it('uses field defaults where nothing is stored, and a nudge step of 5 % of the value', () => {
    vi.mocked(types.number).mockClear();
    const custom: Record<string, unknown> = {
      name: 'CustomPass',
      enabled: true,
      gain: 4,
      offset: 0,
      tint: new Color(0.25, 0.5, 1),
      label: 'x',
    };
    bindPassToSheet(custom, storedSheet());
    expect(vi.mocked(types.number).mock.calls).toEqual([
      [4, { nudgeMultiplier: 0.2 }],
      [0, { nudgeMultiplier: 0 }],
    ]);
    expect(custom).toMatchObject({ enabled: true, gain: 4, offset: 0, label: 'x' });
    expect((custom.tint as Color).toArray()).toEqual([0.25, 0.5, 1]);
  });
});

describe('bindObjectToSheet', () => {
  it('binds a node by name; stored tracks at sequence position 0 win over static values', () => {
    const car = new Object3D();
    car.name = 'Car';
    bindObjectToSheet(car, storedSheet());
    expect(car.position.toArray()).toEqual([-79.44033145904541, 1, 0.4915199279785156]);
    expect(car.rotation.toArray()).toEqual([-Math.PI / 2, 0, 0, 'XYZ']);
  });

  it('keys an unnamed node as "Object3D" and keeps its own pose and rotation order', () => {
    const node = new Object3D();
    node.position.set(1, 2, 3);
    node.rotation.set(0.1, -0.2, 0.3, 'YXZ');
    bindObjectToSheet(node, storedSheet());
    expect(node.position.toArray()).toEqual([1, 2, 3]);
    expect(node.rotation.toArray()).toEqual([expect.closeTo(0.1, 12), expect.closeTo(-0.2, 12), expect.closeTo(0.3, 12), 'YXZ']);
  });
});
