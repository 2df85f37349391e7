import {
  ClampToEdgeWrapping,
  HalfFloatType,
  NearestFilter,
  RGBAFormat,
  WebGLRenderTarget,
  type ShaderMaterial,
  type Texture,
  type WebGLRenderer,
} from 'three';
import { fullScreenMaterial } from '../render/core/fullScreenMaterial';
import { fullScreenQuad } from '../render/core/fullScreenQuad';
import type { PassResource } from '../render/core/pipelinePass';
import { positionBoundsFragmentShader } from './positionBounds.glsl';

/** Texels per tile side of the fine level, and fine tiles per side of a coarse one. */
export const FINE_TILE = 8;
export const COARSE_TILE = 4;

/** Attachment 0 the low corners, 1 the high corners of the tiles' boxes. */
function boxTarget(width: number, height: number): WebGLRenderTarget {
  return new WebGLRenderTarget(width, height, {
    count: 2,
    format: RGBAFormat,
    type: HalfFloatType,
    minFilter: NearestFilter,
    magFilter: NearestFilter,
    wrapS: ClampToEdgeWrapping,
    wrapT: ClampToEdgeWrapping,
    generateMipmaps: false,
    depthBuffer: false,
  });
}

function boundsMaterial(name: string, tile: number, low: Texture, high: Texture | null): ShaderMaterial {
  return fullScreenMaterial({
    name,
    defines: high ? { TILE: tile, BOX_SOURCE: '' } : { TILE: tile },
    uniforms: { lowSource: { value: low }, highSource: { value: high ?? low } },
    fragmentShader: positionBoundsFragmentShader,
  });
}

/**
 * Boxes around the view-space positions of the geometry buffer, per tile of
 * FINE_TILE² texels (`fine`) and of (FINE_TILE · COARSE_TILE)² texels
 * (`coarse`): every position of a tile lies in its box. A ray that passes
 * farther than its thickness from a box can meet no surface in that tile.
 */
export class PositionBounds implements PassResource {
  readonly fine: WebGLRenderTarget;
  readonly coarse: WebGLRenderTarget;
  readonly #fineMaterial: ShaderMaterial;
  readonly #coarseMaterial: ShaderMaterial;

  constructor(positions: Texture, width: number, height: number) {
    this.fine = boxTarget(Math.ceil(width / FINE_TILE), Math.ceil(height / FINE_TILE));
    this.coarse = boxTarget(Math.ceil(this.fine.width / COARSE_TILE), Math.ceil(this.fine.height / COARSE_TILE));
    this.#fineMaterial = boundsMaterial('positionBoundsFine', FINE_TILE, positions, null);
    this.#coarseMaterial = boundsMaterial('positionBoundsCoarse', COARSE_TILE, this.fine.textures[0], this.fine.textures[1]);
  }

  /** Computes both levels from the positions as they are now. */
  update(renderer: WebGLRenderer): void {
    for (const [target, material] of [
      [this.fine, this.#fineMaterial],
      [this.coarse, this.#coarseMaterial],
    ] as const) {
      renderer.setRenderTarget(target);
      fullScreenQuad.material = material;
      fullScreenQuad.render(renderer);
    }
  }

  dispose(): void {
    this.fine.dispose();
    this.coarse.dispose();
    this.#fineMaterial.dispose();
    this.#coarseMaterial.dispose();
  }
}
