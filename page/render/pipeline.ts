import { Vector2, type DataTexture, type DepthTexture, type LoadingManager, type WebGLRenderTarget } from 'three';
import { EffectComposer } from 'three/examples/jsm/postprocessing/EffectComposer.js';
import type { Pass } from 'three/examples/jsm/postprocessing/Pass.js';
import { RGBELoader } from 'three/examples/jsm/loaders/RGBELoader.js';
import { lightVolumeMaterial } from '../city/lightVolumeMaterial';
import { buildingMaterial, lampMaterial } from '../city/surfaceMaterials';
import { bindPassToSheet } from '../playback/animationProject';
import type { World } from '../playback/world';
import { BloomPass } from '../effects/bloomPass';
import { BokehPass } from '../effects/bokehPass';
import { SavePass } from '../effects/savePass';
import { SSAOPass } from '../effects/ssaoPass';
import { SSRPass } from '../effects/ssrPass';
import { createAcesOutputPass } from './acesOutputPass';
import { ENVIRONMENT_SOURCES, prepareEnvironment, type EnvironmentSources } from './environment';
import { GBufferPass } from './gBufferPass';
import { IBLPass } from './iblPass';
import { LightVolumePass } from './lightVolumePass';
import {
  createComposerTarget,
  createDepthStencilTexture,
  createGBuffer,
  createLightBuffer,
  createUiTarget,
} from './renderTargets';
import { SkyPass } from './skyPass';
import { TextLayerPass } from './textLayerPass';
import { TextureOutputPass } from './textureOutputPass';

/** The sky image, served from the page's own origin. */
export const SKY_IMAGE = 'belfast_sunset_puresky_2k.hdr';

/** Targets made once at the drawing surface's size; every full-size target but the UI one shares `depthStencil`. */
export interface PipelineTargets {
  width: number;
  height: number;
  depthStencil: DepthTexture;
  gBuffer: WebGLRenderTarget;
  lightBuffer: WebGLRenderTarget;
  uiTarget: WebGLRenderTarget;
}

export function createPipelineTargets(width: number, height: number): PipelineTargets {
  const depthStencil = createDepthStencilTexture(width, height);
  return {
    width,
    height,
    depthStencil,
    gBuffer: createGBuffer(width, height, depthStencil),
    lightBuffer: createLightBuffer(width, height, depthStencil),
    uiTarget: createUiTarget(width, height),
  };
}

/**
 * Loads the equirectangular Radiance image as a linear half-float texture
 * (linear filters, no mipmaps, first scanline at v = 1). An image that never
 * arrives leaves the promise pending; a decoding error is logged by the loader.
 */
export function loadSkyImage(loadingManager: LoadingManager, url: string): Promise<DataTexture> {
  return new Promise((resolve) => new RGBELoader(loadingManager).load(url, resolve));
}

/**
 * Builds the render pipeline once: targets, sky image and environment maps,
 * the composer and its passes in frame order, each pass bound to the
 * animation sheet. The frame loop then calls the composer's `render` once per
 * frame. Later passes join the list in their slot, one line each. Tests
 * hand in a tiny sky image, a small environment cube and the addresses of
 * the build's irradiance cube and BRDF table.
 */
export async function buildPipeline(
  world: World,
  skyImageUrl = SKY_IMAGE,
  environmentSources: EnvironmentSources = ENVIRONMENT_SOURCES,
): Promise<EffectComposer> {
  const renderer = world.renderer;
  // Every pass that clears colour clears to opaque black.
  renderer.setClearColor(0x000000, 1);
  const { x: width, y: height } = renderer.getDrawingBufferSize(new Vector2());

  // Depth-stencil texture, geometry buffer, light buffer, UI target. The UI
  // texture is bound to the lamp, building and light-volume materials here.
  const targets = createPipelineTargets(width, height);
  for (const material of [lampMaterial, buildingMaterial, lightVolumeMaterial]) {
    material.uniforms.uiTexture.value = targets.uiTarget.texture;
  }

  const skyImage = await loadSkyImage(world.loadingManager, skyImageUrl);
  const environment = await prepareEnvironment(renderer, skyImage, environmentSources);
  // Only the environment maps are drawn from: the sky image's texture and texels go.
  skyImage.dispose();

  // Both composer buffers attach the shared depth-stencil texture (cloning
  // the first would give the second a depth texture of its own).
  const composer = new EffectComposer(renderer, createComposerTarget(width, height, targets.depthStencil));
  composer.renderTarget2.depthTexture = targets.depthStencil;
  // The save pass is made here, at the geometry buffer's size: its buffer goes to the reflection pass.
  const savePass = new SavePass(width, height);
  const ssaoPass = new SSAOPass(targets.gBuffer, world.mainCamera);

  const passes: Pass[] = [
    new TextLayerPass(world.texts, world.uiCamera, targets.uiTarget),
    new GBufferPass(world.scene, world.mainCamera, targets.gBuffer),
    ssaoPass,
    new LightVolumePass(world.lights, world.mainCamera, world.textCamera, targets.gBuffer, targets.lightBuffer),
    new IBLPass(
      world.mainCamera,
      targets.gBuffer,
      targets.lightBuffer,
      ssaoPass.ssaoBuffer.texture,
      environment.irradianceCube,
      environment.prefiltered.texture,
      environment.brdfLut,
    ),
    new TextureOutputPass('IBL Diffuse output', targets.lightBuffer.textures[0], 'replace', 1),
    new SkyPass(targets.gBuffer, environment.environmentCube.texture, world.mainCamera),
    new SSRPass(
      targets.gBuffer,
      world.mainCamera,
      savePass.buffer.texture,
      targets.lightBuffer.textures[1],
      environment.brdfLut,
    ),
    savePass,
    new BokehPass(targets.gBuffer),
    new BloomPass(0.1, 0.005, width, height),
    createAcesOutputPass(),
  ];
  for (const pass of passes) composer.addPass(pass);
  for (const pass of composer.passes) bindPassToSheet(pass, world.sheet);
  return composer;
}
