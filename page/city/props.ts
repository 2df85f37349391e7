// Placeholders the city generator places instead of meshes, and the two lamp
// props built from them. Proxies are plain records, not scene nodes: once the
// city is placed, their world matrices go straight into the instance arrays of
// one instanced mesh per kind and surface material (see proxyPlacement.ts).
import { Color, Euler, Group, type Object3D, Vector3 } from 'three';
import { makeLampRoot } from './lampRoot';
import { POINT_LIGHT_OBJECTS, skipObjectIds } from '../render/objectIds';
import { lampMaterial, type CitySurfaceMaterial } from './surfaceMaterials';

export type ProxyKind = 'box' | 'sphere' | 'cylinder';

/** What an instance of a proxy shows; a plain record, not a drawable material. */
export class ProxyMaterial {
  color = new Color(1, 1, 1);
  emissive = new Color(0, 0, 0);
  emissiveIntensity = 0;
  /** The surface material that draws this proxy; none means the standard material. */
  customShader: CitySurfaceMaterial | null = null;
  /** Lamp bulbs only. */
  flickerIntensity?: number;
  /** Road slabs only. */
  width?: number;
  length?: number;
}

/** A lamp's point light, at its bulb's centre: only data for the static light set. */
export class LampLight {
  readonly color: Color;
  readonly intensity: number;
  readonly flickerIntensity: number;

  constructor(color: Color, intensity: number, flickerIntensity: number) {
    // Stands in for a point light and its shadow camera.
    skipObjectIds(POINT_LIGHT_OBJECTS);
    this.color = color.clone();
    this.intensity = intensity;
    this.flickerIntensity = flickerIntensity;
  }
}

/**
 * A placeholder placed like a scene node (position, rotation, scale, children):
 * one instance of a unit primitive of its kind, or, without a kind, a lamp's
 * root, which is backed by an empty scene node that stays in the scene. A proxy
 * of a kind stands in for the scene node it used to be and draws that node's id.
 */
export class ProxyObject {
  readonly kind: ProxyKind | null;
  /** The scene node of a kindless proxy; its position, rotation and scale are the proxy's. */
  readonly node: Object3D | null;
  readonly position: Vector3;
  readonly rotation: Euler;
  readonly scale: Vector3;
  readonly children: ProxyObject[] = [];
  material = new ProxyMaterial();
  /** A bulb's point light. */
  light: LampLight | null = null;

  constructor(kind: ProxyKind | null) {
    this.kind = kind;
    this.position = new Vector3();
    this.rotation = new Euler();
    this.scale = new Vector3(1, 1, 1);
    if (kind === null) {
      this.node = makeLampRoot(this.position, this.rotation, this.scale);
    } else {
      skipObjectIds(1);
      this.node = null;
    }
  }

  add(child: ProxyObject): this {
    this.children.push(child);
    return this;
  }
}

/**
 * A scene group that holds proxies beside its nodes, in the order they were
 * added, until the city is placed; the scene nodes of kindless proxies become
 * its children.
 */
export class PropGroup extends Group {
  readonly proxies: ProxyObject[] = [];

  addProxy(proxy: ProxyObject): this {
    this.proxies.push(proxy);
    if (proxy.node !== null) this.add(proxy.node);
    return this;
  }
}

export function makeProxy(): ProxyObject {
  return new ProxyObject(null);
}

export function makeBoxProxy(): ProxyObject {
  return new ProxyObject('box');
}

export function makeSphereProxy(): ProxyObject {
  return new ProxyObject('sphere');
}

export function makeCylinderProxy(): ProxyObject {
  return new ProxyObject('cylinder');
}

const bulbHeight = 5;
// The lamps' colours as linear values, converted from sRGB once for all lamps.
const warmWhite = new Color(0xffccaa);
const warmOrange = new Color(0xffaa77);
const red = new Color(0xff0000);

function makePole(): ProxyObject {
  const pole = makeCylinderProxy();
  pole.position.set(0, bulbHeight / 2, 0);
  pole.scale.set(0.1, bulbHeight, 0.1);
  return pole;
}

function makeBulb(radius: number, color: Color, glow: number): ProxyObject {
  const bulb = makeSphereProxy();
  bulb.position.set(0, bulbHeight, 0);
  bulb.scale.setScalar(radius);
  bulb.material.customShader = lampMaterial;
  bulb.material.emissive = color.clone().multiplyScalar(glow);
  bulb.material.flickerIntensity = 1;
  return bulb;
}

/** A warm street lamp 5 high; the colour costs one random draw. */
export function makeStreetLamp(): ProxyObject {
  const root = makeProxy();
  const pole = makePole();
  const color = Math.random() > 0.5 ? warmWhite : warmOrange;
  const bulb = makeBulb(0.4, color, 20);
  root.add(bulb);
  bulb.light = new LampLight(color, 40, 1);
  root.add(pole);
  return root;
}

/** A red warning lamp; draws no random value. */
export function makeRedLamp(): ProxyObject {
  const root = makeProxy();
  const pole = makePole();
  const bulb = makeBulb(0.3, red, 2);
  root.add(bulb);
  bulb.light = new LampLight(red, 20, 1);
  root.add(pole);
  return root;
}
