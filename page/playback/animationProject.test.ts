import { Color, Object3D } from 'three';
import { getProject, types } from '@theatre/core';
import { describe, expect, it, vi } from 'vitest';
import { SHEET_ID, bindObjectToSheet, bindPassToSheet, storedProjectState } from './animationProject';

vi.mock('@theatre/core', async (importOriginal) => {
  const actual = await importOriginal<typeof import('@theatre/core')>();
  return { ...actual, types: { ...actual.types, number: vi.fn(actual.types.number) } };
});

let projects = 0;
/** A fresh project from the stored state, so each case binds into its own sheet. */
const storedSheet = () => getProject(`velvor project ${++projects}`, { state: storedProjectState }).sheet(SHEET_ID);

/** A pass as the pipeline makes them: the composer's flags, a name and its own fields. */
const pass = (name: string | undefined, fields: Record<string, unknown> = {}): Record<string, unknown> => ({
  enabled: true,
  needsSwap: true,
  clear: false,
  renderToScreen: false,
  ...(name === undefined ? {} : { name }),
  ...fields,
});

describe('bindPassToSheet with the stored project', () => {
  // The pipeline's passes with their code defaults, in pipeline order.
  const pipeline = () => [
    pass('GBufferPass', { scene: {}, uiTarget: {} }),
    pass('GBufferPass', { scene: {}, gBuffer: {} }),
    pass('SSAOPass', { KERNEL_SIZE: 32, SCALE: 1 }),
    pass('LightVolumePass'),
    pass('IBLPass', {
      constantAmbientLight: new Color(0.1, 0.1, 0.1),
      irradianceIntensity: 1,
      iblGamma: 2.2,
      iblExposure: 1,
    }),
    pass('IBL Diffuse output', { mode: 'replace', intensity: 1 }),
    pass('SkyPass', { exposure: 0.1, gamma: 2.2, fogAmount: 0.001 }),
    pass('SSRPass'),
    pass('SavePass'),
    pass('BokehPass', { focus: 1, aperture: 0.025, maxBlur: 0.001 }),
    pass('BloomPass', { bloomStrength: 0.1, filterRadius: 0.005 }),
    pass(undefined, { uniforms: { exposure: { value: 1 } } }),
  ];

  it('gives every pass its effective values before binding returns', () => {
    const sheet = storedSheet();
    const passes = pipeline();
    for (const p of passes) bindPassToSheet(p, sheet);
    const [, , ssao, , ibl, iblOutput, sky, , , bokeh, bloom, output] = passes;

    expect(ssao).toEqual(pass('SSAOPass', { KERNEL_SIZE: 32, SCALE: 1 }));
    expect(ibl).toMatchObject({ irradianceIntensity: 0.3, iblGamma: 2.53, iblExposure: 1.75 });
    expect((ibl.constantAmbientLight as Color).toArray()).toEqual([0, 0, 0]);
    expect(iblOutput).toMatchObject({ intensity: 1, mode: 'replace' });
    expect(sky).toMatchObject({ exposure: 0.27, gamma: 1.98, fogAmount: 0.001 });
    expect(bokeh).toMatchObject({ focus: 98.7, aperture: 0.002, maxBlur: 0.00775 });
    expect(bloom.bloomStrength).toBeCloseTo(0.07, 12);
    expect(bloom.filterRadius).toBe(0.005);
    expect(output).toEqual(pass(undefined, { uniforms: { exposure: { value: 1 } } }));
    expect(passes.every((p) => p.enabled && p.needsSwap && !p.clear)).toBe(true);
  });

  it('keys sheet objects by pass name, unnamed passes as "RenderPass"', () => {
    const sheet = storedSheet();
    const object = vi.spyOn(sheet, 'object');
    for (const p of pipeline()) bindPassToSheet(p, sheet);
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
    const custom = pass('CustomPass', { gain: 4, offset: 0, tint: new Color(0.25, 0.5, 1), label: 'x' });
    bindPassToSheet(custom, storedSheet());
    expect(vi.mocked(types.number).mock.calls).toEqual([
      [4, { nudgeMultiplier: 0.2 }],
      [0, { nudgeMultiplier: 0 }],
    ]);
    expect(custom).toMatchObject({ gain: 4, offset: 0, label: 'x' });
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
