import { beforeAll, describe, expect, it } from 'vitest';
import { FloatType, HalfFloatType, LinearFilter } from 'three';
import { useGpuFixture } from './harness';
import type * as PipelineFixture from './fixtures/pipelineFixture';

const gpu = useGpuFixture<typeof PipelineFixture>('pipelineFixture');

describe('buildPipeline', () => {
  let built: PipelineFixture.BuiltPipeline;
  beforeAll(async () => {
    built = await gpu.call('build');
  });

  it('lists the passes in frame order with their names and swap flags', () => {
    // Twelve passes with seven swaps.
    expect(built.passes).toEqual([
      { name: 'GBufferPass', needsSwap: true, enabled: true },
      { name: 'GBufferPass', needsSwap: true, enabled: true },
      { name: 'SSAOPass', needsSwap: true, enabled: true },
      { name: 'LightVolumePass', needsSwap: false, enabled: true },
      { name: 'IBLPass', needsSwap: false, enabled: true },
      { name: 'IBL Diffuse output', needsSwap: false, enabled: true },
      { name: 'SkyPass', needsSwap: true, enabled: true },
      { name: 'SSRPass', needsSwap: false, enabled: true },
      { name: 'SavePass', needsSwap: false, enabled: true },
      { name: 'BokehPass', needsSwap: true, enabled: true },
      { name: 'BloomPass', needsSwap: true, enabled: true },
      { name: null, needsSwap: true, enabled: true },
    ]);
  });

  it('attaches both composer buffers to the geometry buffer depth-stencil texture', () => {
    expect(built.sharedDepthStencil).toBe(true);
    expect(built.composerBuffer).toEqual({ width: 64, height: 48, type: HalfFloatType, minFilter: LinearFilter, magFilter: LinearFilter });
    expect(built.composerBuffer.type).not.toBe(FloatType);
  });

  it('binds the passes to the sheet: the stored project sets the bloom strength', () => {
    expect(built.bloomStrength).toBeCloseTo(0.07, 10);
    expect(built.filterRadius).toBeCloseTo(0.005, 10);
  });

  it('renders a frame to the canvas through bloom and the ACES curve, timing each own pass', async () => {
    const frame = await gpu.call('renderFrame', 0.6);
    // The empty scene is sky everywhere: the grey sky fades to 0.6 (the
    // composer's earlier content is replaced by the light buffer's black),
    // which stays 0.6 through depth of field and bloom; ACES gives 0.6191,
    // stored as 8 bits without further conversion.
    expect(frame.canvas[0]).toBeGreaterThanOrEqual(157);
    expect(frame.canvas[0]).toBeLessThanOrEqual(158);
    expect(frame.canvas.slice(1)).toEqual([frame.canvas[0], frame.canvas[0], 255]);
    expect(frame.timedPasses.sort()).toEqual([
      'BloomPass',
      'BokehPass',
      'GBufferPass',
      'IBL Diffuse output',
      'IBLPass',
      'LightVolumePass',
      'SSAOPass',
      'SSRPass',
      'SavePass',
      'SkyPass',
    ]);
    expect(frame.restoredTarget).toBe(true);
    expect(gpu.messages.filter((m) => m.type === 'error' || m.type === 'pageerror')).toEqual([]);
  });
});
