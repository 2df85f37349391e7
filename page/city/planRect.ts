// Axis-aligned rectangles in the city plan (plan y is world z).

export interface PlanPoint {
  x: number;
  y: number;
}

/**
 * Signed Chebyshev distance from a rectangle: negative inside (minus the
 * distance to the nearest side), positive outside.
 */
export function rectDistance(topLeft: PlanPoint, bottomRight: PlanPoint, p: PlanPoint): number {
  return Math.max(
    Math.max(topLeft.x - p.x, p.x - bottomRight.x),
    Math.max(topLeft.y - p.y, p.y - bottomRight.y),
  );
}
