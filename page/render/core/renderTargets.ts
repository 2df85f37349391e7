import {
  ClampToEdgeWrapping,
  DepthStencilFormat,
  DepthTexture,
  FloatType,
  HalfFloatType,
  LinearFilter,
  NearestFilter,
  RGBAFormat,
  UnsignedInt248Type,
  WebGLRenderTarget,
  type MagnificationTextureFilter,
  type RenderTargetOptions,
} from 'three';

// The pipeline's targets. All are made once at the drawing surface's size and
// never resized. The geometry buffer, the light buffer, both composer buffers
// and the reflection buffer attach one depth-stencil texture, so the geometry
// mark (stencil 1 on geometry, 0 on sky) is visible to every pass that draws
// into them with a stencil test.

/** 24-bit depth and 8-bit stencil in one word, sampled with nearest filtering. */
export function createDepthStencilTexture(width: number, height: number): DepthTexture {
  const texture = new DepthTexture(width, height, UnsignedInt248Type);
  texture.format = DepthStencilFormat;
  texture.minFilter = NearestFilter;
  texture.magFilter = NearestFilter;
  return texture;
}

function halfFloatTarget(
  width: number,
  height: number,
  count: number,
  filter: MagnificationTextureFilter,
  depthStencil: DepthTexture | null,
): WebGLRenderTarget {
  return new WebGLRenderTarget(width, height, {
    count,
    format: RGBAFormat,
    type: HalfFloatType,
    minFilter: filter,
    magFilter: filter,
    wrapS: ClampToEdgeWrapping,
    wrapT: ClampToEdgeWrapping,
    generateMipmaps: false,
    depthBuffer: true,
    stencilBuffer: depthStencil !== null,
    depthTexture: depthStencil,
  });
}

const gBufferAttachmentNames = ['gColorAo', 'gNormalRoughness', 'gPositionMetalness', 'gEmission', 'gVelocity'];

/** The five-attachment geometry buffer (attachment order as `gBufferOutputs`). */
export function createGBuffer(width: number, height: number, depthStencil: DepthTexture): WebGLRenderTarget {
  const target = halfFloatTarget(width, height, 5, NearestFilter, depthStencil);
  target.textures.forEach((texture, i) => (texture.name = gBufferAttachmentNames[i]));
  return target;
}

/** Attachment 0 diffuse light, 1 specular light. */
export function createLightBuffer(width: number, height: number, depthStencil: DepthTexture): WebGLRenderTarget {
  const target = halfFloatTarget(width, height, 2, NearestFilter, depthStencil);
  target.textures[0].name = 'diffuseLight';
  target.textures[1].name = 'specularLight';
  return target;
}

/** The text image; it has a depth buffer of its own and no stencil. */
export function createUiTarget(width: number, height: number): WebGLRenderTarget {
  const target = halfFloatTarget(width, height, 1, NearestFilter, null);
  target.texture.name = 'uiTexture';
  return target;
}

/**
 * Targets made once at the drawing surface's size; every full-size target but
 * the UI one shares `depthStencil`. The set owns that texture: it is disposed
 * of with the set, never with one of the targets alone.
 */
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

export function disposePipelineTargets(targets: PipelineTargets): void {
  for (const target of [targets.gBuffer, targets.lightBuffer, targets.uiTarget]) disposeKeepingDepth(target);
  targets.depthStencil.dispose();
}

/**
 * Disposes of a target but not of the depth texture it attaches: three.js
 * would dispose of that with the target, though it belongs to whoever made it.
 */
export function disposeKeepingDepth(target: WebGLRenderTarget): void {
  target.depthTexture = null;
  target.dispose();
}

/** A composer colour buffer: linear filtering, on the shared depth-stencil texture. */
export function createComposerTarget(width: number, height: number, depthStencil: DepthTexture): WebGLRenderTarget {
  return halfFloatTarget(width, height, 1, LinearFilter, depthStencil);
}

/**
 * An effect's own 32-bit float buffer with linear filtering; fractional sizes
 * are cut to whole texels. `options` adds to or overrides the settings.
 */
export function createFloatTarget(width: number, height: number, options: RenderTargetOptions = {}): WebGLRenderTarget {
  return new WebGLRenderTarget(Math.floor(width), Math.floor(height), {
    format: RGBAFormat,
    type: FloatType,
    minFilter: LinearFilter,
    magFilter: LinearFilter,
    wrapS: ClampToEdgeWrapping,
    wrapT: ClampToEdgeWrapping,
    generateMipmaps: false,
    depthBuffer: true,
    ...options,
  });
}
