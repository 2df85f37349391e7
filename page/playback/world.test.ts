import { LoadingManager, Matrix4, ShaderMaterial, Vector3, type WebGLRenderer } from 'three';
import type { ISheet } from '@theatre/core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { END_POS, END_TARGET } from './cameraPath';
import { MainCamera } from './mainCamera';
import { World, type WorldLinks } from './world';

// Neither the renderer nor the sheet is touched by the world itself.
const renderer = {} as WebGLRenderer;
const sheet = {} as ISheet;

function textMaterial(name: string): ShaderMaterial {
  return new ShaderMaterial({
    name,
    uniforms: { textProjectionMatrix: { value: new Matrix4() }, textViewMatrix: { value: new Matrix4() } },
  });
}

function makeWorld(links: Partial<WorldLinks> = {}): World {
  return new World(renderer, new MainCamera(16 / 9), sheet, new LoadingManager(), {
    textReadingMaterials: [],
    ...links,
  });
}

describe('World', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('derives a fixed text camera at the end pose and hands its matrices to the text-reading materials', () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const materials = [textMaterial('LampMaterial'), textMaterial('BuildingMaterial'), textMaterial('LightVolume')];
    const world = makeWorld({ textReadingMaterials: materials });
    const { textCamera, mainCamera } = world;

    expect(textCamera).not.toBe(mainCamera);
    expect([textCamera.fov, textCamera.aspect, textCamera.near, textCamera.far]).toEqual([60, 16 / 9, 0.1, 10000]);
    expect(textCamera.position.equals(END_POS)).toBe(true);
    const towardsTarget = END_TARGET.clone().sub(END_POS).normalize();
    expect(textCamera.getWorldDirection(new Vector3()).distanceTo(towardsTarget)).toBeLessThan(1e-9);
    // The view matrix is up to date: the camera's own position maps to the origin.
    expect(END_POS.clone().applyMatrix4(textCamera.matrixWorldInverse).length()).toBeLessThan(1e-9);

    for (const material of materials) {
      expect(material.uniforms.textProjectionMatrix.value).toBe(textCamera.projectionMatrix);
      expect(material.uniforms.textViewMatrix.value).toBe(textCamera.matrixWorldInverse);
      expect(material.uniformsNeedUpdate).toBe(true);
    }
    expect(log.mock.calls).toEqual([
      ['PROJECTION', textCamera.projectionMatrix],
      ['WORLD', textCamera.matrixWorldInverse],
      ['PROJECTION', textCamera.projectionMatrix],
      ['WORLD', textCamera.matrixWorldInverse],
      ['PROJECTION', textCamera.projectionMatrix],
      ['WORLD', textCamera.matrixWorldInverse],
    ]);

    // A resize of the main camera leaves the text camera's projection alone.
    const projection = textCamera.projectionMatrix.clone();
    mainCamera.aspect = 1;
    mainCamera.updateProjectionMatrix();
    expect(textCamera.projectionMatrix.equals(projection)).toBe(true);
  });
});
