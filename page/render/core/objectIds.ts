// three.js draws four values from Math.random for the identifier of every
// object it creates (scene node, geometry, material, texture). On the page that
// is the one seeded source the city is drawn from, so where the city stands in
// for an object with a plain record, or start-up loads what it once drew, the
// same four values are drawn: the city, and everything drawn after it, stays
// where it was.

/** Draws per three.js object identifier. */
export const OBJECT_ID_DRAWS = 4;
/** A point light is two objects: the light and its shadow camera. */
export const POINT_LIGHT_OBJECTS = 2;

/** A random source that can pass over draws whose values nobody reads, as the page's seeded one does. */
export interface SkippingRandom {
  (): number;
  skip(count: number): void;
}

/** Draws the identifiers of `objects` three.js objects that are not created. */
export function skipObjectIds(objects: number): void {
  const random = Math.random as Partial<SkippingRandom>;
  if (random.skip !== undefined) {
    random.skip(objects * OBJECT_ID_DRAWS);
    return;
  }
  for (let i = objects * OBJECT_ID_DRAWS; i > 0; i--) {
    // Only the draw matters. Minifiers drop a bare Math.random() as free of
    // side effects; a use of the value keeps it.
    if (!(Math.random() < 1)) throw new RangeError('the page’s random source left [0, 1)');
  }
}
