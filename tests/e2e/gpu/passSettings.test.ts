import { expect, it } from 'vitest';
import { useGpuFixture } from './harness';
import type * as PassSettingsFixture from './fixtures/passSettingsFixture';

const gpu = useGpuFixture<typeof PassSettingsFixture>('passSettingsFixture');

it('gives every pass the stored project values once the pipeline is built, before the first frame', async () => {
  const settings = await gpu.call('storedSettings');
  expect(settings.bloomStrength).toBeCloseTo(0.07, 12);
  expect(settings.sky).toEqual({ exposure: 0.27, gamma: 1.98, fogAmount: 0.001 });
  expect(settings.ibl).toEqual({ constantAmbientLight: [0, 0, 0], irradianceIntensity: 0.3, iblGamma: 2.53, iblExposure: 1.75 });
  expect(settings.diffuseOutput).toEqual({ intensity: 1, mode: 'replace' });
  expect(settings.bokeh).toEqual({ focus: 98.7, aperture: 0.002, maxBlur: 0.00775 });
  // The stored "scale" of "SSAOPass" names no field.
  expect(settings.ssao).toEqual({ KERNEL_SIZE: 32, SCALE: 1 });
});
