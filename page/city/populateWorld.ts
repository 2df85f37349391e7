// Fills the world with the generated city; the page's start-up calls it once,
// after the world exists and before the texts and the pipeline.
import type { Object3D } from 'three';
import type { ISheet } from '@theatre/core';
import { convertToGBufferMaterial } from '../render/gbuffer/gBuffer';
import { bindObjectToSheet } from '../playback/animationProject';
import type { World, WorldLinks } from '../playback/world';
import { CityGenerator } from './cityGenerator';
import { lightVolumeMaterial } from '../render/lights/lightVolumeMaterial';
import { buildingMaterial, lampMaterial } from './surfaceMaterials';

/** What the world reads from the city: the text-reading materials. */
export const cityWorldLinks: WorldLinks = {
  textReadingMaterials: [lampMaterial, buildingMaterial, lightVolumeMaterial],
};

export function populateWorld(world: World): void {
  const { props, lights, entities } = new CityGenerator().generate();
  world.scene.add(props);
  // The static light set, then the car-light set.
  for (const lightSet of [...lights.children]) world.lights.add(lightSet);
  world.entities.push(...entities);
  world.scene.traverse((node) => adoptNode(node, world.sheet));
  // Every node of the city stays where it was placed (the cars move by their
  // instances): the renderer need not walk the scene's matrices every frame.
  world.scene.updateMatrixWorld();
  world.scene.matrixWorldAutoUpdate = false;
}

/**
 * Readies one scene node for drawing: a node carrying a sheet key follows the
 * animation sheet; every node gets its geometry-buffer material.
 */
export function adoptNode(node: Object3D, sheet: ISheet): void {
  if ('t_id' in node.userData) bindObjectToSheet(node, sheet);
  convertToGBufferMaterial(node);
}
