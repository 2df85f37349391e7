/**
 * When a pass that issues many triangles waits for the GPU: once the
 * triangles issued since its last wait reach `triangles`. It is told the
 * renderer's running triangle count after each draw.
 */
export class TriangleBudget {
  readonly triangles: number;
  #atWait = 0;

  constructor(triangles: number) {
    this.triangles = triangles;
  }

  /** A new count begins: `issued` is the renderer's count before the first draw. */
  start(issued: number): void {
    this.#atWait = issued;
  }

  /** After a draw that brought the renderer's count to `issued`: whether to wait now. */
  spend(issued: number): boolean {
    if (issued - this.#atWait < this.triangles) return false;
    this.#atWait = issued;
    return true;
  }
}
