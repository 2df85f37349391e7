// What the viewer asked for in the page address's query (the host passes its
// --scale and --mute this way; in a browser they can be typed):
// `scale=S` draws the show at S times the window's size (0.25 to 1) and
// stretches it over the window; `mute` starts the music silenced.

export interface ViewerOptions {
  scale: number;
  muted: boolean;
}

export const MIN_SCALE = 0.25;
export const MAX_SCALE = 1;

/** The options in `query` ("?scale=0.5&mute"); a scale that is not a number in range reads as 1. */
export function viewerOptions(query: string): ViewerOptions {
  const parameters = new URLSearchParams(query);
  const scaleText = parameters.get('scale');
  const scale = scaleText === null || scaleText.trim() === '' ? NaN : Number(scaleText);
  return {
    scale: scale >= MIN_SCALE && scale <= MAX_SCALE ? scale : 1,
    muted: parameters.has('mute') && parameters.get('mute') !== '0',
  };
}

/** The drawing size for a window of `width` × `height` CSS pixels at `scale`: whole pixels, at least one. */
export function drawingSize(width: number, height: number, scale: number): { width: number; height: number } {
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}
