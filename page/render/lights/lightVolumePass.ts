import {
  DataTexture,
  FloatType,
  NearestFilter,
  RGBAFormat,
  RGFormat,
  Vector2,
  WebGLRenderTarget,
  type InstancedMesh,
  type PerspectiveCamera,
  type Scene,
  type ShaderMaterial,
  type WebGLRenderer,
} from 'three';
import { fullScreenMaterial } from '../core/fullScreenMaterial';
import { gBufferReadUniforms } from '../gbuffer/gBufferRead.glsl';
import { onGeometry } from '../core/geometryStencil';
import { InstanceCulling } from '../gbuffer/instanceCulling';
import { LIGHT_RECORD, LIGHT_TEXTURE_WIDTH, LIGHT_TILE_SHIFT, LightTiles } from './lightTiles';
import { lightVolumeMaterial } from './lightVolumeMaterial';
import { entryLinkFragmentShader, tileShadingFragmentShader, tileSurfaceFragmentShader } from './lightVolumePass.glsl';
import { clearTarget } from '../core/clearTarget';
import { fullScreenQuad } from '../core/fullScreenQuad';
import { PipelinePass } from '../core/pipelinePass';

const textureDefines = { LIGHT_TEXTURE_WIDTH, LIGHT_TEXTURE_SHIFT: Math.log2(LIGHT_TEXTURE_WIDTH) };

/**
 * Adds every point light of the `lights` scene into the light buffer: diffuse
 * into attachment 0, specular into attachment 1, only on geometry pixels
 * (stencil 1). Each light shades its footprint, the pixels whose view ray
 * meets its sphere (radius: the instance's scale), with no cut-off inside it.
 *
 * Each frame, on the CPU, the lights are culled against the view and listed
 * per screen tile (LightTiles). On the GPU, a bound on what each tile's
 * surfaces face is taken from the geometry buffer; the light material makes
 * each kept light's flicker decision and places it in view space; each entry
 * of the tile lists is linked to the tile's next entry whose light is on and
 * faced by some surface of the tile (the others add exactly nothing); and one
 * fragment per geometry pixel adds up the linked lights of its tile that
 * cover it.
 */
export class LightVolumePass extends PipelinePass {
  readonly lightScene: Scene;
  readonly camera: PerspectiveCamera;
  readonly gBuffer: WebGLRenderTarget;
  readonly lightBuffer: WebGLRenderTarget;
  readonly #culling = new InstanceCulling();
  readonly #tiles: LightTiles;
  readonly #sets: InstancedMesh[] = [];
  /** Per tile: the bound on what its surfaces face. */
  readonly #tileSurfaces: WebGLRenderTarget;
  /** Per kept light: the light material's output. */
  readonly #lightStates = this.own(stateTarget());
  /** Per entry of the tile lists: its light's state and the link to the next one that is on. */
  readonly #entryStates = this.own(stateTarget());
  readonly #tileSurface: ShaderMaterial;
  readonly #entryLinks: ShaderMaterial;
  readonly #shading: ShaderMaterial;
  readonly #tileLights: DataTexture;
  #lightInputs: DataTexture | null = null;
  #entryLights: DataTexture | null = null;

  constructor(
    lightScene: Scene,
    camera: PerspectiveCamera,
    textCamera: PerspectiveCamera,
    gBuffer: WebGLRenderTarget,
    lightBuffer: WebGLRenderTarget,
  ) {
    super('LightVolumePass');
    this.needsSwap = false;
    this.lightScene = lightScene;
    this.camera = camera;
    this.gBuffer = gBuffer;
    this.lightBuffer = lightBuffer;

    // The fragments fetch the geometry buffer at their own pixel: the size of
    // the buffer, not of the window, which may have changed since.
    this.#tiles = new LightTiles(gBuffer.width, gBuffer.height);
    this.#tileLights = this.own(dataTexture(this.#tiles.tileRanges, this.#tiles.tilesX, this.#tiles.tilesY));
    const tileDefines = { ...textureDefines, LIGHT_TILE_SHIFT, TILES_X: this.#tiles.tilesX };
    this.#tileSurfaces = this.own(stateTarget(this.#tiles.tilesX, this.#tiles.tilesY));
    this.#tileSurface = this.own(
      fullScreenMaterial({
        name: 'LightTileSurfaces',
        fragmentShader: tileSurfaceFragmentShader,
        defines: tileDefines,
        uniforms: {
          ...gBufferReadUniforms(gBuffer),
          u_resolution: { value: new Vector2(gBuffer.width, gBuffer.height) },
        },
      }),
    );
    this.#entryLinks = this.own(
      fullScreenMaterial({
        name: 'LightEntryLinks',
        fragmentShader: entryLinkFragmentShader,
        defines: tileDefines,
        uniforms: {
          entryCount: { value: 0 },
          entryLights: { value: null },
          tileLights: { value: this.#tileLights },
          tilePlanes: { value: this.#tileSurfaces.textures[0] },
          tileSpreads: { value: this.#tileSurfaces.textures[1] },
          lightStates: { value: this.#lightStates.textures[0] },
          lightRadiances: { value: this.#lightStates.textures[1] },
        },
      }),
    );
    this.#shading = this.own(
      fullScreenMaterial({
        name: 'LightTileShading',
        fragmentShader: tileShadingFragmentShader,
        defines: tileDefines,
        uniforms: {
          ...gBufferReadUniforms(gBuffer),
          u_resolution: { value: new Vector2(gBuffer.width, gBuffer.height) },
          cameraProjectionMatrix: { value: camera.projectionMatrix },
          cameraNear: { value: camera.near },
          tileLights: { value: this.#tileLights },
          entryStates: { value: this.#entryStates.textures[0] },
          entryRadiances: { value: this.#entryStates.textures[1] },
        },
        // Only geometry pixels are shaded; sky pixels keep the cleared value.
        ...onGeometry,
      }),
    );

    // The same matrices the world handed over when it made the text camera.
    const uniforms = lightVolumeMaterial.uniforms;
    uniforms.textProjectionMatrix.value = textCamera.projectionMatrix;
    uniforms.textViewMatrix.value = textCamera.matrixWorldInverse;
  }

  pass(renderer: WebGLRenderer): void {
    this.camera.updateMatrixWorld();
    this.lightScene.updateMatrixWorld();
    this.#culling.setCamera(this.camera);
    const tiles = this.#tiles;
    tiles.build(this.#lightSets(), this.camera, this.#culling);

    if (tiles.entryCount > 0) {
      this.#tileLights.needsUpdate = true;
      // Each tile: what its surfaces face.
      renderer.setRenderTarget(this.#tileSurfaces);
      fullScreenQuad.material = this.#tileSurface;
      fullScreenQuad.render(renderer);
      // Each kept light: its flicker decision and its place in view space.
      const uniforms = lightVolumeMaterial.uniforms;
      uniforms.cameraViewMatrix.value = this.camera.matrixWorldInverse;
      uniforms.lightInputs.value = this.#lightInputs = this.#upload(this.#lightInputs, tiles.lights, 4, LIGHT_RECORD * tiles.lightCount);
      drawTexels(renderer, this.#lightStates, lightVolumeMaterial, tiles.lightCount);
      // Each entry: its light's state and the next entry of its tile whose light may add something.
      this.#entryLinks.uniforms.entryCount.value = tiles.entryCount;
      this.#entryLinks.uniforms.entryLights.value = this.#entryLights = this.#upload(this.#entryLights, tiles.entries, 2, 2 * tiles.entryCount);
      drawTexels(renderer, this.#entryStates, this.#entryLinks, tiles.entryCount);
    }

    renderer.setRenderTarget(this.lightBuffer);
    // The depth-stencil texture is shared: the stencil keeps the geometry mark.
    clearTarget(renderer, true, true, false);
    if (tiles.entryCount > 0) {
      this.#shading.uniforms.cameraNear.value = this.camera.near;
      fullScreenQuad.material = this.#shading;
      fullScreenQuad.render(renderer);
    }
  }

  /** Lights kept by the last run's culling (lights that are off among them). */
  get lightsInView(): number {
    return this.#tiles.lightCount;
  }

  /** Uploads through `texture`, or through a new texture the pass owns in its place (see `upload`). */
  #upload(texture: DataTexture | null, data: Float32Array<ArrayBuffer>, channels: 2 | 4, floats: number): DataTexture {
    return this.replaceOwned(texture, upload(texture, data, channels, floats));
  }

  /** The visible light sets of the scene, in child order (the list is reused). */
  #lightSets(): InstancedMesh[] {
    this.#sets.length = 0;
    for (const child of this.lightScene.children) {
      if ((child as InstancedMesh).isInstancedMesh && child.visible) this.#sets.push(child as InstancedMesh);
    }
    return this.#sets;
  }
}

/** Two RGBA float attachments, one texel per item; by default rows of LIGHT_TEXTURE_WIDTH texels that grow as needed. */
function stateTarget(width = LIGHT_TEXTURE_WIDTH, height = 1): WebGLRenderTarget {
  return new WebGLRenderTarget(width, height, {
    count: 2,
    type: FloatType,
    format: RGBAFormat,
    minFilter: NearestFilter,
    magFilter: NearestFilter,
    generateMipmaps: false,
    depthBuffer: false,
  });
}

/** Draws `material` over the first `count` texels (whole rows) of the target, made tall enough first. */
function drawTexels(renderer: WebGLRenderer, target: WebGLRenderTarget, material: ShaderMaterial, count: number): void {
  const rows = Math.ceil(count / LIGHT_TEXTURE_WIDTH);
  // Doubling, so that a growing city resizes rarely.
  if (target.height < rows) target.setSize(LIGHT_TEXTURE_WIDTH, Math.max(rows, 2 * target.height));
  target.viewport.set(0, 0, LIGHT_TEXTURE_WIDTH, rows);
  renderer.setRenderTarget(target);
  fullScreenQuad.material = material;
  fullScreenQuad.render(renderer);
}

/** A float texture over `data`, read texel by texel: RG for 2 floats per texel, else RGBA. */
function dataTexture(data: Float32Array<ArrayBuffer>, width: number, height: number, channels = 2): DataTexture {
  const texture = new DataTexture(data, width, height, channels === 2 ? RGFormat : RGBAFormat, FloatType);
  texture.minFilter = NearestFilter;
  texture.magFilter = NearestFilter;
  texture.generateMipmaps = false;
  return texture;
}

/**
 * Uploads the rows of `data` (whole rows of LIGHT_TEXTURE_WIDTH texels of
 * `channels` floats) that hold its first `floats` values through `texture`;
 * the texels beyond are never read. When the array is not the texture's (it
 * grew), a new texture over all of it is returned instead; the old one is the
 * caller's to dispose of.
 */
function upload(texture: DataTexture | null, data: Float32Array<ArrayBuffer>, channels: 2 | 4, floats: number): DataTexture {
  let current = texture;
  if (current === null || current.userData.data !== data) {
    // Its first upload allocates storage for the whole array.
    current = dataTexture(data, LIGHT_TEXTURE_WIDTH, data.length / channels / LIGHT_TEXTURE_WIDTH, channels);
    current.userData.data = data;
  } else {
    // Later uploads replace the rows in use: a smaller image over the same storage.
    const rows = Math.max(1, Math.ceil(floats / channels / LIGHT_TEXTURE_WIDTH));
    const image = current.image as unknown as { data: Float32Array; height: number };
    image.height = rows;
    image.data = data.subarray(0, rows * LIGHT_TEXTURE_WIDTH * channels);
  }
  current.needsUpdate = true;
  return current;
}
