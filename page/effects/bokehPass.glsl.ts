// Depth of field: 41 taps on a fixed disc (the centre and four rings) whose
// radius is the pixel's distance from the focus plane × aperture, clamped.

const RING_1 = [
  [0, 0.4], [0.15, 0.37], [0.29, 0.29], [-0.37, 0.15],
  [0.4, 0], [0.37, -0.15], [0.29, -0.29], [-0.15, -0.37],
  [0, -0.4], [-0.15, 0.37], [-0.29, 0.29], [0.37, 0.15],
  [-0.4, 0], [-0.37, -0.15], [-0.29, -0.29], [0.15, -0.37],
];
const RING_2 = [
  [0.15, 0.37], [-0.37, 0.15], [0.37, -0.15], [-0.15, -0.37],
  [-0.15, 0.37], [0.37, 0.15], [-0.37, -0.15], [0.15, -0.37],
];
/** Also ring 4, at 0.4 of the radius. */
const RING_3 = [
  [0.29, 0.29], [0.4, 0], [0.29, -0.29], [0, -0.4],
  [-0.29, 0.29], [-0.4, 0], [-0.29, -0.29], [0, 0.4],
];

/** The tap pattern as (offset x, offset y, share of the radius): ring 1 at 1, ring 2 at 0.9, rings 3 and 4 at 0.7 and 0.4. */
export const BOKEH_TAPS: readonly (readonly [number, number, number])[] = [
  ...RING_1.map(([x, y]) => [x, y, 1] as const),
  ...RING_2.map(([x, y]) => [x, y, 0.9] as const),
  ...RING_3.map(([x, y]) => [x, y, 0.7] as const),
  ...RING_3.map(([x, y]) => [x, y, 0.4] as const),
];

const glslVec3 = ([x, y, s]: readonly number[]) => `vec3(${x.toFixed(2)}, ${y.toFixed(2)}, ${s.toFixed(1)})`;

export const bokehFragmentShader = /* glsl */ `
precision highp float;

uniform sampler2D src;
uniform sampler2D gPositionMetalness;
uniform float focus;
uniform float aperture;
uniform float maxBlur;
uniform vec2 u_resolution;

out vec4 FragColor;

const int TAP_COUNT = ${BOKEH_TAPS.length};
// Offset on the unit pattern, then the share of the radius.
const vec3 TAPS[TAP_COUNT] = vec3[](
  ${BOKEH_TAPS.map(glslVec3).join(',\n  ')}
);

void main() {
  float aspect = u_resolution.x / u_resolution.y;
  vec2 uv = gl_FragCoord.xy / u_resolution;
  // Stretches the vertical offsets so that the disc is round in pixels.
  vec2 k = vec2(1.0, aspect);

  float z = texture(gPositionMetalness, uv).z;
  // Positive in front of the focus plane, negative behind it.
  float factor = focus + z;
  float radius = clamp(factor * aperture * 0.01, -maxBlur, maxBlur);

  vec4 sum = texture(src, uv);
  for (int i = 0; i < TAP_COUNT; i++) {
    sum += texture(src, uv + TAPS[i].xy * k * radius * TAPS[i].z);
  }
  FragColor = vec4((sum / float(TAP_COUNT + 1)).rgb, 1.0);
}
`;
