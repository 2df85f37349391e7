// The part of the signed-distance-field text library that the page uses. The
// package ships declarations but does not name them in its manifest.
declare module 'troika-three-text' {
  import type { ColorRepresentation, Mesh } from 'three';

  export interface TextRenderInfo {
    /** Bounds of the laid-out block in local units: min x, min y, max x, max y. */
    readonly blockBounds: readonly [number, number, number, number];
  }

  export class Text extends Mesh {
    text: string;
    /** Address of a TrueType, OpenType or WOFF font. */
    font: string | null;
    fontSize: number;
    color: ColorRepresentation | null;
    anchorX: number | string;
    anchorY: number | string;
    /** The last finished layout; null until the first has arrived. */
    readonly textRenderInfo: TextRenderInfo | null;
    /** Requests a new layout if a layout property has changed since the last one; runs asynchronously. */
    sync(callback?: () => void): void;
    dispose(): void;
  }
}
