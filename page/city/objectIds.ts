// three.js draws four values from Math.random for the identifier of every
// object it creates (scene node, geometry, material, texture). On the page that
// is the one seeded source the city is drawn from, so where the city stands in
// for an object with a plain record, it draws the same four values: the city,
// and everything drawn after it, stays where it was.

/** Draws per three.js object identifier. */
export const OBJECT_ID_DRAWS = 4;
/** A point light is two objects: the light and its shadow camera. */
export const POINT_LIGHT_OBJECTS = 2;

/** Draws the identifiers of `objects` three.js objects that are not created. */
export function skipObjectIds(objects: number): void {
  for (let i = objects * OBJECT_ID_DRAWS; i > 0; i--) {
    // The value decides something: a minifier drops a bare Math.random() as a pure call.
    if (!(Math.random() < 1)) throw new RangeError('random source outside [0, 1)');
  }
}
