import {
  AdditiveBlending,
  NoBlending,
  Vector2,
  type Blending,
  type ShaderMaterial,
  type WebGLRenderer,
  type WebGLRenderTarget,
} from 'three';
import { fullScreenMaterial } from '../render/core/fullScreenMaterial';
import { clearTarget } from '../render/core/clearTarget';
import { fullScreenQuad } from '../render/core/fullScreenQuad';
import { PipelinePass } from '../render/core/pipelinePass';
import { createFloatTarget } from '../render/core/renderTargets';
import {
  bloomCompositeFragmentShader,
  bloomDownsampleFragmentShader,
  bloomUpsampleFragmentShader,
} from './bloomPass.glsl';

/** Number of levels in the reduction chain. */
export const BLOOM_LEVELS = 5;

/**
 * Size of each chain level for a w × h image: level n is w / 2^(n+1) by
 * h / 2^(n+1), at least 1, not rounded. Targets hold the integer part in
 * texels; the shaders' resolution uniforms get the size itself.
 */
export function bloomChainSizes(width: number, height: number): Vector2[] {
  return Array.from({ length: BLOOM_LEVELS }, (_, n) => {
    const divisor = 2 ** (n + 1);
    return new Vector2(Math.max(1, width / divisor), Math.max(1, height / divisor));
  });
}

function bloomMaterial(name: string, fragmentShader: string, uniformNames: string[], blending: Blending): ShaderMaterial {
  return fullScreenMaterial({
    name,
    uniforms: Object.fromEntries(uniformNames.map((uniform) => [uniform, { value: null }])),
    fragmentShader,
    blending,
  });
}

export const bloomDownsampleMaterial = bloomMaterial(
  'bloomDownsampleMaterial',
  bloomDownsampleFragmentShader,
  ['src', 'u_resolution'],
  NoBlending,
);
/** Adds source × source alpha to the target, which each level clears first. */
export const bloomUpsampleMaterial = bloomMaterial(
  'bloomUpsampleMaterial',
  bloomUpsampleFragmentShader,
  ['src', 'u_resolution', 'filterRadius'],
  AdditiveBlending,
);
export const bloomCompositeMaterial = bloomMaterial(
  'bloomCompositeMaterial',
  bloomCompositeFragmentShader,
  ['src', 'bloom', 'bloomStrength', 'u_resolution'],
  NoBlending,
);

/**
 * Soft glow: reduces the image through five half-size levels, brings the
 * smallest back up to level 0 through four tent filters, and mixes it into
 * the image with weight `bloomStrength`. Reads `read`, writes `write`.
 */
export class BloomPass extends PipelinePass {
  /** Level 0 (largest) to level 4 (smallest), 32-bit float. */
  readonly blurChain: WebGLRenderTarget[];
  bloomStrength: number;
  filterRadius: number;
  readonly #levelSizes: Vector2[];
  readonly #writeSize = new Vector2();

  /** `width` × `height`: the size of the images the pass reads. */
  constructor(bloomStrength: number, filterRadius: number, width: number, height: number) {
    super('BloomPass');
    this.#levelSizes = bloomChainSizes(width, height);
    this.blurChain = this.#levelSizes.map((size) => this.own(createFloatTarget(size.x, size.y)));
    this.bloomStrength = bloomStrength;
    this.filterRadius = filterRadius;
  }

  pass(renderer: WebGLRenderer, read: WebGLRenderTarget, write: WebGLRenderTarget): void {
    const chain = this.blurChain;
    const sizes = this.#levelSizes;

    const down = bloomDownsampleMaterial.uniforms;
    fullScreenQuad.material = bloomDownsampleMaterial;
    for (let n = 0; n < chain.length; n++) {
      renderer.setRenderTarget(chain[n]);
      clearTarget(renderer, true, true, false);
      down.src.value = n === 0 ? read.texture : chain[n - 1].texture;
      down.u_resolution.value = sizes[n];
      fullScreenQuad.render(renderer);
    }

    // Each level is cleared first, so it ends up holding only the filtered
    // level below it: level 0 carries level 4 brought up through four tents.
    const up = bloomUpsampleMaterial.uniforms;
    up.filterRadius.value = this.filterRadius;
    fullScreenQuad.material = bloomUpsampleMaterial;
    for (let n = chain.length - 2; n >= 0; n--) {
      renderer.setRenderTarget(chain[n]);
      clearTarget(renderer, true, true, false);
      up.src.value = chain[n + 1].texture;
      up.u_resolution.value = sizes[n];
      fullScreenQuad.render(renderer);
    }

    const mix = bloomCompositeMaterial.uniforms;
    renderer.setRenderTarget(write);
    mix.src.value = read.texture;
    mix.bloom.value = chain[0].texture;
    mix.bloomStrength.value = this.bloomStrength;
    mix.u_resolution.value = this.#writeSize.set(write.width, write.height);
    fullScreenQuad.material = bloomCompositeMaterial;
    fullScreenQuad.render(renderer);
  }
}
