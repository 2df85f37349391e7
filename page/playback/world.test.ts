import {
  BoxGeometry,
  InstancedMesh,
  LoadingManager,
  Matrix4,
  MeshBasicMaterial,
  ShaderMaterial,
  Vector3,
  type WebGLRenderer,
} from 'three';
import type { ISheet } from '@theatre/core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { END_POS, END_TARGET } from './cameraPath';
import { MainCamera } from './mainCamera';
import { World, type Entity, type WorldLinks } from './world';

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
    carLightPositions: [],
    ...links,
  });
}

/** An instanced light set with the given per-instance scales, placed at the origin. */
function lightVolumes(scales: number[], carLights: boolean): InstancedMesh {
  const mesh = new InstancedMesh(new BoxGeometry(), new MeshBasicMaterial(), scales.length);
  scales.forEach((scale, i) => mesh.setMatrixAt(i, new Matrix4().makeScale(scale, scale, scale)));
  if (carLights) mesh.userData.carLights = true;
  return mesh;
}

const matrixAt = (mesh: InstancedMesh, i: number) => {
  const matrix = new Matrix4();
  mesh.getMatrixAt(i, matrix);
  return matrix;
};

describe('World', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  it('steps every entity, then moves the car-light volumes onto the lights, keeping their scale', () => {
    const positions = [new Vector3(), new Vector3()];
    const calls: string[] = [];
    // A car moving along x by dt per step, with its light 2 units ahead.
    const car: Entity = {
      update(dt) {
        calls.push(`car ${dt}`);
        positions[0].x += dt;
        positions[1].set(positions[0].x + 2, 1, -3);
      },
    };
    const other: Entity = { update: (dt) => calls.push(`other ${dt}`) };
    const world = makeWorld({ carLightPositions: positions });
    const lamps = lightVolumes([1, 1], false);
    const cars = lightVolumes([3, 6], true);
    world.lights.add(lamps, cars);
    world.entities.push(car, other);
    const version = cars.instanceMatrix.version;

    world.update(0.05);
    world.update(0.05);

    expect(calls).toEqual(['car 0.05', 'other 0.05', 'car 0.05', 'other 0.05']);
    expect(new Vector3().setFromMatrixPosition(matrixAt(cars, 0)).toArray()).toEqual([
      expect.closeTo(0.1, 6),
      0,
      0,
    ]);
    expect(new Vector3().setFromMatrixPosition(matrixAt(cars, 1)).toArray()).toEqual([
      expect.closeTo(2.1, 6),
      1,
      -3,
    ]);
    expect(new Vector3().setFromMatrixScale(matrixAt(cars, 0)).toArray()).toEqual([3, 3, 3]);
    expect(new Vector3().setFromMatrixScale(matrixAt(cars, 1)).toArray()).toEqual([6, 6, 6]);
    expect(cars.instanceMatrix.version).toBe(version + 2);
    // The street-lamp volumes stay where they are.
    expect(matrixAt(lamps, 1).equals(new Matrix4())).toBe(true);
  });

  it('only steps the entities when there are no car lights', () => {
    const world = makeWorld();
    const update = vi.fn();
    world.entities.push({ update });
    world.lights.add(lightVolumes([1], false));
    world.update(0.05);
    expect(update).toHaveBeenCalledWith(0.05);
  });

  it('handles a car-light set without instances', () => {
    const world = makeWorld();
    const cars = lightVolumes([], true);
    world.lights.add(cars);
    expect(() => world.update(0.05)).not.toThrow();
    expect(cars.instanceMatrix.version).toBe(1);
  });

  it('runs render listeners in registration order', () => {
    const world = makeWorld();
    const calls: number[] = [];
    world.addRenderListener(() => calls.push(1));
    world.addRenderListener(() => calls.push(2));
    world.onRender();
    world.onRender();
    expect(calls).toEqual([1, 2, 1, 2]);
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
