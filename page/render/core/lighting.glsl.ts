// Lighting terms shared by the image-based lighting, the sky and the reflections.

/** Fresnel-Schlick with the reflectance's ceiling lowered by roughness. */
export const fresnelSchlickRoughness = /* glsl */ `
vec3 fresnelSchlickRoughness(float cosTheta, vec3 F0, float roughness) {
  return F0 + (max(vec3(1.0 - roughness), F0) - F0) * pow(clamp(1.0 - cosTheta, 0.0, 1.0), 5.0);
}
`;

/** Gamma, then an exponential exposure curve: every channel ends in [0, 1). */
export const gammaExposureCorrect = /* glsl */ `
vec3 gammaExposureCorrect(vec3 color, float gamma, float exposure) {
  return 1.0 - exp(-pow(color, vec3(1.0 / gamma)) * exposure);
}
`;
