// The raised highways: a random walk smoothed by a centripetal Catmull–Rom
// spline, lamps along both sides, a swept deck, and the pillars under it.
import {
  CatmullRomCurve3,
  Mesh,
  MeshPhysicalMaterial,
  Shape,
  Vector2,
  Vector3,
} from 'three';
import { deckHalfThickness, highwayHalfWidth, railHalfWidth, railOffset } from './cityConstants';
import { rectDistance, type PlanPoint } from './planRect';
import { makeCylinderProxy, makeStreetLamp, PropGroup, type ProxyObject } from './props';
import { sweepProfile } from './sweptProfile';

/** A sample of a highway's centre line in the plan, with the deck's height there. */
export interface HighwayPoint extends PlanPoint {
  bridgeHeight: number;
}

/** Length of one step of the random walk. */
export const highwayStep = 200;
/** Distance between lamp pairs along the path. */
export const highwayLampSpacing = 20;
/** Lamps stand this far to either side of the centre line. */
export const highwayLampOffset = 0.9 * highwayHalfWidth;
/** Parameter samples per highway handed to the layout. */
export const highwaySamples = 150;
/** Stations of the swept deck, less one. */
export const deckSteps = 200;
export const pillarRadius = 1.4;
export const pillarColor = 0xaaaaaa;

const medianHalfWidth = railOffset + 4 * railHalfWidth;
const medianTop = deckHalfThickness + 0.1;
const railTop = deckHalfThickness + 0.4;

/** Cross-section of the deck as (lateral offset, height) around the path. */
export const deckProfile: readonly Vector2[] = [
  [-highwayHalfWidth, -deckHalfThickness],
  [-highwayHalfWidth, deckHalfThickness],
  [-medianHalfWidth, deckHalfThickness],
  [-medianHalfWidth, medianTop],
  [-(railOffset + railHalfWidth), medianTop],
  [-(railOffset + railHalfWidth), railTop],
  [-(railOffset - railHalfWidth), railTop],
  [-(railOffset - railHalfWidth), medianTop],
  [railOffset - railHalfWidth, medianTop],
  [railOffset - railHalfWidth, railTop],
  [railOffset + railHalfWidth, railTop],
  [railOffset + railHalfWidth, medianTop],
  [medianHalfWidth, medianTop],
  [medianHalfWidth, deckHalfThickness],
  [highwayHalfWidth, deckHalfThickness],
  [highwayHalfWidth, -deckHalfThickness],
].map(([s, h]) => new Vector2(s, h));

/** A highway's centre line; its sweep frames keep the deck level (height axis = world up). */
export class HighwayPath extends CatmullRomCurve3 {
  constructor(points: Vector3[]) {
    super(points, false, 'centripetal');
  }

  override computeFrenetFrames(segments: number): {
    tangents: Vector3[];
    normals: Vector3[];
    binormals: Vector3[];
  } {
    const up = new Vector3(0, 1, 0);
    const tangents: Vector3[] = [];
    const normals: Vector3[] = [];
    const binormals: Vector3[] = [];
    for (let i = 0; i <= segments; i++) {
      const tangent = this.getTangentAt(i / segments, new Vector3());
      tangents.push(tangent);
      // (normal, binormal, tangent) right-handed, as the extrusion expects.
      normals.push(new Vector3().crossVectors(up, tangent).normalize());
      binormals.push(up.clone());
    }
    return { tangents, normals, binormals };
  }
}

/** Control points of the walk: 200-unit steps, turns held within 45° of the base direction. */
export function walkHighway(width: number, height: number, base: Vector2): Vector3[] {
  const origin = new Vector2();
  const t = base.clone().normalize();
  const v = t.clone();
  const p = new Vector2((width / 2) * v.y, (height / 2) * v.x);
  const points: Vector3[] = [];
  do {
    points.push(new Vector3(p.x, 0, p.y));
    p.addScaledVector(v, highwayStep);
    const m = 0.75 * Math.PI * (Math.random() - 0.5);
    v.rotateAround(origin, m);
    if (v.angleTo(t) > Math.PI / 4) v.rotateAround(origin, -2 * m);
  } while (p.x >= 0 && p.x <= width && p.y >= 0 && p.y <= height);
  return points;
}

export interface LampStation {
  /** Point on the centre line. */
  point: Vector3;
  /** Horizontal unit vector across the path. */
  side: Vector3;
}

/** One station every 20 units of arc length, starting at the path's start. */
export function highwayLampStations(path: CatmullRomCurve3, length = path.getLength()): LampStation[] {
  const count = length / highwayLampSpacing;
  const stations: LampStation[] = [];
  const ahead = new Vector3();
  const behind = new Vector3();
  for (let d = 0; d < count; d++) {
    const u = d / count;
    const point = path.getPointAt(u);
    // The tangent is taken at u as a curve parameter, not as an arc-length fraction.
    path.getPoint(Math.min(1, u + 0.0001), ahead);
    path.getPoint(Math.max(0, u - 0.0001), behind);
    const tangent = ahead.sub(behind).normalize();
    stations.push({ point, side: new Vector3(-tangent.z, 0, tangent.x) });
  }
  return stations;
}

export interface Highway {
  obj: PropGroup;
  path: HighwayPath;
}

/** Builds a highway at height 0 across the width × height square along base direction t. */
export function buildHighway(width: number, height: number, t = new Vector2(1, 0)): Highway {
  const obj = new PropGroup();
  const path = new HighwayPath(walkHighway(width, height, t));

  for (const { point, side } of highwayLampStations(path)) {
    const left = makeStreetLamp();
    left.position.copy(point).addScaledVector(side, highwayLampOffset);
    obj.addProxy(left);
    const right = makeStreetLamp();
    right.position.copy(point).addScaledVector(side, -highwayLampOffset);
    obj.addProxy(right);
  }

  const shape = new Shape(deckProfile as Vector2[]);
  const geometry = sweepProfile(shape, path, deckSteps);
  const material = new MeshPhysicalMaterial({ color: 0xffffff, roughness: 1, metalness: 0 });
  obj.add(new Mesh(geometry, material));

  return { obj, path };
}

/** The path's samples at parameters i / 150 (not by arc length; the end itself is left out). */
export function sampleHighway(path: CatmullRomCurve3): HighwayPoint[] {
  const points: HighwayPoint[] = [];
  const p = new Vector3();
  for (let i = 0; i < highwaySamples; i++) {
    path.getPoint(i / highwaySamples, p);
    points.push({ x: p.x, y: p.z, bridgeHeight: p.y });
  }
  return points;
}

/**
 * Pillars under the highway points that lie more than 0.5 + margin inside the
 * rectangle, except where a lower highway passes within the deck's half width.
 */
export function makePillars(
  points: readonly HighwayPoint[],
  topLeft: PlanPoint,
  bottomRight: PlanPoint,
  margin: number,
): ProxyObject[] {
  const pillars: ProxyObject[] = [];
  for (const p of points) {
    if (rectDistance(topLeft, bottomRight, p) >= -0.5 - margin) continue;
    const overLowerDeck = points.some(
      (q) => q.bridgeHeight < p.bridgeHeight && Math.hypot(q.x - p.x, q.y - p.y) < highwayHalfWidth,
    );
    if (overLowerDeck) continue;
    const pillar = makeCylinderProxy();
    pillar.material.color.set(pillarColor);
    pillar.position.set(p.x, p.bridgeHeight / 2, p.y);
    pillar.scale.set(pillarRadius, p.bridgeHeight, pillarRadius);
    pillars.push(pillar);
  }
  return pillars;
}
