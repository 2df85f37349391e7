// What a set of captured frames was made from: frames.json beside the frames
// (the capture's --manifest), which reference frames keep.

export interface CaptureManifest {
  width: number;
  height: number;
  frames: { time: number; file: string; updates: number }[];
  texts: boolean;
  browser: string;
  webglRenderer: string;
  startupRandomDraws: number;
  occlusionKernel: number[];
  /** The commit the page was built from, with "+changes" when the working tree differed from it. */
  revision: string;
}

export const MANIFEST_FILE = 'frames.json';
