import { describe, expect, it } from 'vitest';
import { PerspectiveCamera } from 'three';
import { sphereScreenRect, type PixelRect } from './lightFootprint';

// The show's projection on a 480 × 270 screen.
const WIDTH = 480;
const HEIGHT = 270;
const NEAR = 0.1;
const projection = new PerspectiveCamera(60, WIDTH / HEIGHT, NEAR, 10000).projectionMatrix.elements;

type Sphere = [x: number, y: number, z: number, radius: number];

/**
 * Pixel extent of the part of a sphere in front of the near plane, from many
 * points on its surface and on its cut by the near plane (pixel coordinates,
 * not yet clipped to the screen).
 */
function sampledExtent([cx, cy, cz, radius]: Sphere): number[] {
  const extent = [Infinity, Infinity, -Infinity, -Infinity];
  const add = (x: number, y: number, z: number) => {
    if (z > -NEAR) return;
    const px = ((projection[0] * (x / -z) - projection[8] + 1) / 2) * WIDTH;
    const py = ((projection[5] * (y / -z) - projection[9] + 1) / 2) * HEIGHT;
    extent[0] = Math.min(extent[0], px);
    extent[1] = Math.min(extent[1], py);
    extent[2] = Math.max(extent[2], px);
    extent[3] = Math.max(extent[3], py);
  };
  const steps = 400;
  for (let i = 0; i <= steps; i++) {
    const polar = (Math.PI * i) / steps;
    for (let j = 0; j < 2 * steps; j++) {
      const azimuth = (Math.PI * j) / steps;
      const ring = radius * Math.sin(polar);
      add(cx + ring * Math.cos(azimuth), cy + radius * Math.cos(polar), cz + ring * Math.sin(azimuth));
    }
  }
  if (Math.abs(cz + NEAR) < radius) {
    const cut = Math.sqrt(radius * radius - (cz + NEAR) ** 2);
    for (let j = 0; j < 4 * steps; j++) {
      const angle = (Math.PI * j) / (2 * steps);
      add(cx + cut * Math.cos(angle), cy + cut * Math.sin(angle), -NEAR);
    }
  }
  return extent;
}

const rectOf = (sphere: Sphere): PixelRect | null =>
  sphereScreenRect([...sphere, NEAR], projection, WIDTH, HEIGHT, { x0: 0, y0: 0, x1: 0, y1: 0 });

describe('sphereScreenRect', () => {
  it.each<[string, Sphere]>([
    ['straight ahead', [0, 0, -50, 5]],
    ['off the axis', [20, -8, -60, 12]],
    ['near the edge, partly off the screen', [-70, 30, -60, 12]],
    ['crossing the near plane', [0.06, 0.02, -0.05, 0.06]],
    ['crossing the near plane on one side of its tangents', [0.05, 0, -0.12, 0.04]],
    ['far away and small', [300, 40, -2900, 12]],
  ])('holds every pixel of a sphere %s, and one pixel more at most', (_, sphere) => {
    const rect = rectOf(sphere)!;
    const [left, bottom, right, top] = sampledExtent(sphere);
    // Columns and rows whose centres (c + 0.5) the projection reaches, clipped to the screen.
    const wanted = {
      x0: Math.max(0, Math.ceil(left - 0.5)),
      y0: Math.max(0, Math.ceil(bottom - 0.5)),
      x1: Math.min(WIDTH - 1, Math.floor(right - 0.5)),
      y1: Math.min(HEIGHT - 1, Math.floor(top - 0.5)),
    };
    expect(rect.x0).toBeLessThanOrEqual(wanted.x0);
    expect(rect.y0).toBeLessThanOrEqual(wanted.y0);
    expect(rect.x1).toBeGreaterThanOrEqual(wanted.x1);
    expect(rect.y1).toBeGreaterThanOrEqual(wanted.y1);
    expect(wanted.x0 - rect.x0).toBeLessThanOrEqual(2);
    expect(wanted.y0 - rect.y0).toBeLessThanOrEqual(2);
    expect(rect.x1 - wanted.x1).toBeLessThanOrEqual(2);
    expect(rect.y1 - wanted.y1).toBeLessThanOrEqual(2);
  });

  it('gives the whole screen with the camera inside the sphere', () => {
    expect(rectOf([0, 0, 19.95, 20])).toEqual({ x0: 0, y0: 0, x1: WIDTH - 1, y1: HEIGHT - 1 });
  });

  it('gives the right part of the screen to a sphere crossing the camera plane beside the camera', () => {
    const rect = rectOf([40, 0, 2, 35])!;
    expect(rect).toMatchObject({ y0: 0, x1: WIDTH - 1, y1: HEIGHT - 1 });
    expect(rect.x0).toBeGreaterThan(WIDTH / 2);
  });

  it.each<[string, Sphere]>([
    ['wholly off the screen to the left', [-200, 0, -50, 5]],
    ['beside the camera, its part in front of the near plane projecting beyond the right edge', [40, 0, 5, 30]],
  ])('gives no pixel to a sphere %s', (_, sphere) => {
    expect(rectOf(sphere)).toBeNull();
  });
});
