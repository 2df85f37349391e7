// Whether a grab of the screen (8-bit RGB, row after row) shows the show's
// picture, for the benchmarks that poll the screen.

/** Every 97th pixel is plenty to tell a picture from a plain screen. */
const STRIDE = 97;

/** True once most of the screen is no longer one colour. */
export function showsPicture(screen: Uint8Array): boolean {
  const counts = new Map<number, number>();
  let samples = 0;
  for (let i = 0; i + 2 < screen.length; i += 3 * STRIDE) {
    const key = (screen[i] << 16) | (screen[i + 1] << 8) | screen[i + 2];
    counts.set(key, (counts.get(key) ?? 0) + 1);
    samples++;
  }
  return samples > 0 && Math.max(...counts.values()) < 0.8 * samples;
}

/**
 * A picture that was not on the screen at launch. The virtual display keeps
 * the last picture of an earlier run until a window covers it, so that
 * picture is not the new run's first frame.
 */
export function showsNewPicture(screen: Uint8Array, atLaunch: Uint8Array): boolean {
  if (!showsPicture(screen)) return false;
  if (screen.length !== atLaunch.length) return true;
  for (let i = 0; i + 2 < screen.length; i += 3 * STRIDE) {
    if (screen[i] !== atLaunch[i] || screen[i + 1] !== atLaunch[i + 1] || screen[i + 2] !== atLaunch[i + 2]) return true;
  }
  return false;
}
