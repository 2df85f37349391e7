/** Mean of the 3 × 3 texels around the pixel, all four channels. */
export const boxBlurFragmentShader = /* glsl */ `
precision highp float;

uniform sampler2D src;
uniform vec2 u_resolution;

out vec4 FragColor;

void main() {
  vec2 uv = gl_FragCoord.xy / u_resolution;
  vec2 texel = 1.0 / u_resolution;
  vec4 sum = vec4(0.0);
  for (int i = -1; i <= 1; i++) {
    for (int j = -1; j <= 1; j++) {
      sum += texture(src, uv + vec2(float(i), float(j)) * texel);
    }
  }
  FragColor = sum / 9.0;
}
`;
