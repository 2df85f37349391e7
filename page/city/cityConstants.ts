// Dimensions of the generated city, in world units.

/** Width of one lane; a road with n lanes is n · laneWidth wide. */
export const laneWidth = 3;
/** Buildings keep this far from a block's edge per lane of its widest road. */
export const marginPerLane = 1;
/** Spacing of sidewalk lamps and of car spawn slots. */
export const propSpacing = 10;
/** Nominal size of a building cell. */
export const cellSize = 15;
/** Height step of buildings. */
export const storeyHeight = 3;
/** Half width of a highway deck, also the clearance kept around highway points. */
export const highwayHalfWidth = 4.001;
/** Deck profile: rails at ±railOffset, each 2 · railHalfWidth wide. */
export const railOffset = 0.8;
export const railHalfWidth = 0.1;
export const deckHalfThickness = 1.201;

/** Extent of the city square. */
export const cityWidth = 2000;
export const cityHeight = 2000;
