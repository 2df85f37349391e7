import { Vector2 } from 'three';
import { EffectComposer } from 'three/examples/jsm/postprocessing/EffectComposer.js';
import type { Pass } from 'three/examples/jsm/postprocessing/Pass.js';
import { BloomPass } from '../effects/bloomPass';
import { BokehPass } from '../effects/bokehPass';
import { SavePass } from '../effects/savePass';
import { SSAOPass } from '../effects/ssaoPass';
import { SSRPass } from '../effects/ssrPass';
import { bindPassToSheet } from '../playback/animationProject';
import type { World } from '../playback/world';
import { createAcesOutputPass } from '../render/output/acesOutputPass';
import { ENVIRONMENT_SOURCES, prepareEnvironment, type Environment, type EnvironmentSources } from '../render/sky/environment';
import { GBufferPass } from '../render/gbuffer/gBufferPass';
import { IBLPass } from '../render/lights/iblPass';
import { LightVolumePass } from '../render/lights/lightVolumePass';
import { PipelinePass } from '../render/core/pipelinePass';
import { type FrameTimings } from '../render/core/frameTimings';
import {
  createComposerTarget,
  createPipelineTargets,
  disposeKeepingDepth,
  disposePipelineTargets,
  type PipelineTargets,
} from '../render/core/renderTargets';
import { SKY_IMAGE, loadSkyImage } from '../render/sky/skyImage';
import { SkyPass } from '../render/sky/skyPass';
import { TextLayerPass } from '../render/text/textLayerPass';
import { TextureOutputPass } from '../render/output/textureOutputPass';

/** What a pipeline is built from besides the world; tests hand in small stand-ins. */
export interface PipelineSources {
  skyImageUrl: string;
  environment: EnvironmentSources;
  /** The page's one random source (the ambient-occlusion noise and kernel draw from it). */
  random: () => number;
  /** Where the passes' run times go; the page's own record when not given. */
  timings?: FrameTimings;
}

/** The show's own sky image and environment maps. */
export const SHOW_IMAGES: Pick<PipelineSources, 'skyImageUrl' | 'environment'> = {
  skyImageUrl: SKY_IMAGE,
  environment: ENVIRONMENT_SOURCES,
};

/**
 * The composer with its passes in frame order, the targets they share and the
 * environment maps they read. The pipeline owns all of these:
 * `dispose` disposes of each once, never of the world's scenes and materials.
 */
export class Pipeline {
  readonly composer: EffectComposer;
  readonly targets: PipelineTargets;
  readonly environment: Environment;

  constructor(composer: EffectComposer, targets: PipelineTargets, environment: Environment) {
    this.composer = composer;
    this.targets = targets;
    this.environment = environment;
  }

  render(): void {
    this.composer.render();
  }

  /** The next frame finds no earlier one, as the first frame does. */
  forgetPreviousFrame(): void {
    for (const pass of this.composer.passes) if (pass instanceof SavePass) pass.forget(this.composer.renderer);
  }

  dispose(): void {
    for (const pass of this.composer.passes) pass.dispose();
    disposeKeepingDepth(this.composer.renderTarget1);
    disposeKeepingDepth(this.composer.renderTarget2);
    this.composer.copyPass.dispose();
    disposePipelineTargets(this.targets);
    const { environmentCube, irradianceCube, prefiltered, brdfLut } = this.environment;
    for (const owned of [environmentCube, irradianceCube, prefiltered, brdfLut]) owned.dispose();
  }
}

/**
 * Builds the render pipeline once: targets, sky image and environment maps,
 * the composer and its passes in frame order, each pass bound to the
 * animation sheet. The frame loop then renders it once per frame. Later
 * passes join the list in their slot, one line each.
 */
export async function buildPipeline(world: World, sources: PipelineSources): Promise<Pipeline> {
  const renderer = world.renderer;
  // Every pass that clears colour clears to opaque black.
  renderer.setClearColor(0x000000, 1);
  const { x: width, y: height } = renderer.getDrawingBufferSize(new Vector2());

  // Depth-stencil texture, geometry buffer, light buffer, UI target. The UI
  // texture is bound to the world's text-reading materials here.
  const targets = createPipelineTargets(width, height);
  for (const material of world.textReadingMaterials) material.uniforms.uiTexture.value = targets.uiTarget.texture;

  const skyImage = await loadSkyImage(world.loadingManager, sources.skyImageUrl);
  const environment = await prepareEnvironment(renderer, skyImage, sources.environment);
  // Only the environment maps are drawn from: the sky image's texture and texels go.
  skyImage.dispose();

  const pipeline = assemblePipeline(world, targets, environment, sources.random);
  for (const pass of pipeline.composer.passes) {
    bindPassToSheet(pass, world.sheet);
    if (sources.timings && pass instanceof PipelinePass) pass.recordTimesIn(sources.timings);
  }
  return pipeline;
}

/** The composer on the shared targets, with the passes in frame order. */
export function assemblePipeline(
  world: World,
  targets: PipelineTargets,
  environment: Environment,
  random: () => number,
): Pipeline {
  const { width, height } = targets;
  // Both composer buffers attach the shared depth-stencil texture (cloning
  // the first would give the second a depth texture of its own).
  const composer = new EffectComposer(world.renderer, createComposerTarget(width, height, targets.depthStencil));
  composer.renderTarget2.depthTexture = targets.depthStencil;
  for (const pass of createPasses(world, targets, environment, random)) composer.addPass(pass);
  return new Pipeline(composer, targets, environment);
}

function createPasses(world: World, targets: PipelineTargets, environment: Environment, random: () => number): Pass[] {
  const { width, height } = targets;
  // The save pass is made here, at the geometry buffer's size: its buffer goes to the reflection pass.
  const savePass = new SavePass(width, height);
  const ssaoPass = new SSAOPass(targets.gBuffer, world.mainCamera, random);
  return [
    new TextLayerPass(world.texts, world.uiCamera, targets.uiTarget, world.frame),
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
    new BokehPass(targets.gBuffer, world.frame),
    new BloomPass(0.1, 0.005, width, height),
    createAcesOutputPass(),
  ];
}
