// Float pixels as read back from a render target: RGBA per texel, rows from
// the bottom (y = 0 is the target's first row, as in GL). Used on both sides
// of the harness, so it imports nothing.

export interface FloatImage {
  width: number;
  height: number;
  data: number[];
}

export type Rgba = [number, number, number, number];

export function pixelAt(image: FloatImage, x: number, y: number): Rgba {
  const i = 4 * (y * image.width + x);
  return [image.data[i], image.data[i + 1], image.data[i + 2], image.data[i + 3]];
}

export function uniformImage(width: number, height: number, rgba: Rgba): FloatImage {
  const data: number[] = [];
  for (let i = 0; i < width * height; i++) data.push(...rgba);
  return { width, height, data };
}

export function mapImage(width: number, height: number, texel: (x: number, y: number) => Rgba): FloatImage {
  const data: number[] = [];
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) data.push(...texel(x, y));
  return { width, height, data };
}
