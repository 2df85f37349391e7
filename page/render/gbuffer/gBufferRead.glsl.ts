import type { IUniform, Texture, WebGLRenderTarget } from 'three';

// The read side of the geometry buffer: its attachments 0 to 2 as uniforms,
// and one pixel of them decoded. Shaders that shade geometry pixels include
// this instead of declaring and decoding the attachments themselves.

export const gBufferReadGlsl = /* glsl */ `
uniform sampler2D gColorAo;
uniform sampler2D gNormalRoughness;
uniform sampler2D gPositionMetalness;

// One geometry pixel; N and P in view space. The occlusion channel is not used.
struct GBufferPixel {
  vec3 albedo;
  vec3 N;
  float roughness;
  vec3 P;
  float metalness;
};

// The buffer is read at its own texels: callers pass gl_FragCoord of a
// target of the buffer's size.
GBufferPixel gBufferAt(ivec2 pixel) {
  vec4 normalRoughness = texelFetch(gNormalRoughness, pixel, 0);
  vec4 positionMetalness = texelFetch(gPositionMetalness, pixel, 0);
  GBufferPixel g;
  g.albedo = texelFetch(gColorAo, pixel, 0).rgb;
  g.N = normalize(normalRoughness.xyz);
  g.roughness = normalRoughness.w;
  g.P = positionMetalness.xyz;
  g.metalness = positionMetalness.w;
  return g;
}
`;

/** The uniforms gBufferReadGlsl declares, bound to `gBuffer`'s attachments. */
export function gBufferReadUniforms(
  gBuffer: WebGLRenderTarget,
): Record<'gColorAo' | 'gNormalRoughness' | 'gPositionMetalness', IUniform<Texture>> {
  const [gColorAo, gNormalRoughness, gPositionMetalness] = gBuffer.textures;
  return {
    gColorAo: { value: gColorAo },
    gNormalRoughness: { value: gNormalRoughness },
    gPositionMetalness: { value: gPositionMetalness },
  };
}
