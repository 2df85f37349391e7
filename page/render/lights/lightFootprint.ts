// The screen rectangle that holds a point light's footprint: the pixels
// whose view ray meets the light's sphere beyond the near plane (the GPU
// tests each pixel exactly, see lightFootprint.glsl.ts). With the camera
// inside the sphere the footprint is the whole screen.

/** Pixel rectangle, inclusive: columns x0 … x1, rows y0 … y1 (row 0 at the bottom, as gl_FragCoord counts). */
export interface PixelRect {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/**
 * The extent along one screen axis of a sphere's projection, clipped at the
 * near plane: the lowest and highest value of a / −z over the part of the
 * sphere in front of it, into out[0] and out[1]; after Mara and McGuire, "2D Polyhedral Bounds of a
 * Clipped, Perspective-Projected 3D Sphere" (JCGT 2013). `sphere` is as
 * for sphereScreenRect; a is the centre's coordinate on the axis (0: x,
 * 1: y), z on the view axis.
 */
export function sphereAxisExtent(sphere: ArrayLike<number>, axis: 0 | 1, out: Float64Array): void {
  const a = sphere[axis];
  const z = sphere[2];
  const radius = sphere[3];
  const nearZ = -sphere[4];
  const r2 = radius * radius;
  const tangent2 = a * a + z * z - r2;
  const cameraInside = tangent2 <= 0;
  // Cosine and sine of the angle between the centre and a tangent from the camera.
  const length = Math.sqrt(a * a + z * z);
  const cos = cameraInside ? 0 : Math.sqrt(tangent2) / length;
  const sin = cameraInside ? 0 : radius / length;
  const clipped = z + radius >= nearZ;
  // Half the sphere's chord in the near plane: only a clipped sphere has one.
  const chord = clipped ? Math.sqrt(Math.max(r2 - (z - nearZ) ** 2, 0)) : 0;
  for (let i = 0; i < 2; i++) {
    const side = i === 0 ? -1 : 1;
    const s = side * sin;
    // The tangent point: the centre turned by the angle towards this side, scaled by its cosine.
    let pointA = (a * cos - z * s) * cos;
    let pointZ = (a * s + z * cos) * cos;
    // A tangent point behind the near plane gives way to the end of the sphere's chord in it.
    if (clipped && (cameraInside || pointZ > nearZ)) {
      pointA = a + side * chord;
      pointZ = nearZ;
    }
    out[i] = pointA / -pointZ;
  }
  if (out[0] > out[1]) {
    const low = out[1];
    out[1] = out[0];
    out[0] = low;
  }
}

const extent = new Float64Array(2);

/**
 * The pixels of a width × height screen that the sphere may cover, widened
 * by one pixel; null when it covers none. `sphere` holds its centre (view
 * space) and radius, then the camera's near-plane distance: numbers in an
 * array reach a call without being boxed, which per light per frame would
 * add up to much garbage. `projection` is the camera's perspective
 * projection matrix (column-major elements); only its scale and offset
 * terms are used.
 */
export function sphereScreenRect(
  sphere: ArrayLike<number>,
  projection: ArrayLike<number>,
  width: number,
  height: number,
  out: PixelRect,
): PixelRect | null {
  const x = sphere[0];
  const y = sphere[1];
  const z = sphere[2];
  const radius = sphere[3];
  if (x * x + y * y + z * z < radius * radius) {
    out.x0 = 0;
    out.y0 = 0;
    out.x1 = width - 1;
    out.y1 = height - 1;
    return out;
  }
  // Pixel coordinate of a / -z: ((scale · a/-z − offset) + 1) / 2 · size.
  const sx = projection[0] * width * 0.5;
  const ox = (1 - projection[8]) * width * 0.5;
  const sy = projection[5] * height * 0.5;
  const oy = (1 - projection[9]) * height * 0.5;
  sphereAxisExtent(sphere, 0, extent);
  const x0 = Math.max(0, Math.floor(sx * extent[0] + ox - 1));
  const x1 = Math.min(width - 1, Math.floor(sx * extent[1] + ox + 1));
  sphereAxisExtent(sphere, 1, extent);
  const y0 = Math.max(0, Math.floor(sy * extent[0] + oy - 1));
  const y1 = Math.min(height - 1, Math.floor(sy * extent[1] + oy + 1));
  if (x0 > x1 || y0 > y1) return null;
  out.x0 = x0;
  out.y0 = y0;
  out.x1 = x1;
  out.y1 = y1;
  return out;
}
