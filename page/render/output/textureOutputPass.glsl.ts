/** Copies `src` at the pixel; alpha becomes `intensity`. */
export const textureCopyFragmentShader = /* glsl */ `
precision highp float;

uniform sampler2D src;
uniform float intensity;
uniform vec2 u_resolution;

out vec4 FragColor;

void main() {
  FragColor = vec4(texture(src, gl_FragCoord.xy / u_resolution).rgb, intensity);
}
`;
