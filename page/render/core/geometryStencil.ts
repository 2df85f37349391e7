import { EqualStencilFunc, KeepStencilOp, NotEqualStencilFunc, type ShaderMaterialParameters } from 'three';

/**
 * Material settings that draw only on geometry pixels, where the geometry
 * pass left stencil 1, and leave the stencil as it is.
 */
export const onGeometry = {
  stencilWrite: true,
  stencilFunc: EqualStencilFunc,
  stencilRef: 1,
  stencilFuncMask: 0xff,
  stencilWriteMask: 0xff,
  stencilFail: KeepStencilOp,
  stencilZFail: KeepStencilOp,
  stencilZPass: KeepStencilOp,
} as const satisfies ShaderMaterialParameters;

/** Material settings that draw only where no geometry is (the sky), leaving the stencil as it is. */
export const offGeometry = { ...onGeometry, stencilFunc: NotEqualStencilFunc } as const satisfies ShaderMaterialParameters;
