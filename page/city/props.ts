// Placeholders the city generator places instead of meshes, and the two lamp
// props built from them. Proxies are plain records, not scene nodes: once the
// city is placed, their world matrices go straight into the instance arrays of
// one instanced mesh per kind and surface material (see proxyPlacement.ts).
// The tens of thousands of lamps share their bulb and pole records.
import { Color, Euler, Group, Matrix4, type Object3D, Quaternion, Vector3 } from 'three';
import { makeLampRoot } from './lampRoot';
import { POINT_LIGHT_OBJECTS, skipObjectIds } from '../render/core/objectIds';
import { lampMaterial, type CitySurfaceMaterial } from './surfaceMaterials';

export type ProxyKind = 'box' | 'sphere' | 'cylinder';

/** What an instance of a proxy shows; a plain record, not a drawable material. */
export class ProxyMaterial {
  // White and black need no conversion from sRGB: set directly.
  color = new Color().setScalar(1);
  emissive = new Color().setScalar(0);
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

  /** `idsDrawn`: false for a copy of a lamp's shared parts, whose ids the lamp drew when it was made. */
  constructor(color: Color, intensity: number, flickerIntensity: number, idsDrawn = true) {
    // Stands in for a point light and its shadow camera.
    if (idsDrawn) skipObjectIds(POINT_LIGHT_OBJECTS);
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
  /** A bulb's point light. */
  light: LampLight | null = null;
  // Made when first asked for: most proxies have no children, lamp roots no material.
  #children: ProxyObject[] | null = null;
  #material: ProxyMaterial | null = null;
  #lampParts: LampParts | null = null;

  /** `idDrawn`: false for a copy of a lamp's shared parts, whose ids the lamp drew when it was made. */
  constructor(kind: ProxyKind | null, idDrawn = true) {
    this.kind = kind;
    this.position = new Vector3();
    this.rotation = new Euler();
    this.scale = new Vector3(1, 1, 1);
    if (kind === null) {
      this.node = makeLampRoot(this.position, this.rotation, this.scale);
    } else {
      if (idDrawn) skipObjectIds(1);
      this.node = null;
    }
  }

  get material(): ProxyMaterial {
    return (this.#material ??= new ProxyMaterial());
  }

  set material(material: ProxyMaterial) {
    this.#material = material;
  }

  /** A lamp's children are its bulb and pole, copied from its shared parts when first asked for. */
  get children(): ProxyObject[] {
    if (this.#children === null) {
      this.#children = this.#lampParts?.copy() ?? [];
      this.#lampParts = null;
    }
    return this.#children;
  }

  /** A lamp's shared bulb and pole, as long as its children have not been asked for; they are then its only children. */
  get lampParts(): LampParts | null {
    return this.#lampParts;
  }

  add(child: ProxyObject): this {
    this.children.push(child);
    return this;
  }

  /** Makes this proxy a lamp root holding these parts; its children must not have been asked for. */
  holdLampParts(parts: LampParts): this {
    if (this.#children !== null) throw new Error('a lamp root holds its parts before anything else');
    this.#lampParts = parts;
    return this;
  }
}

/**
 * A lamp's bulb (with its light) and pole, shared by every lamp of one colour
 * and size: their local matrices come out of the same compose as a proxy's,
 * once for all lamps. Shared records stay as they are: they are frozen.
 */
export class LampParts {
  /** Bulb, then pole, as a lamp adds them. */
  readonly parts: readonly ProxyObject[];
  /** Each part's local matrix. */
  readonly locals: readonly Matrix4[];

  constructor(bulbRadius: number, color: Color, glow: number, lightIntensity: number) {
    const bulb = makeBulb(bulbRadius, color, glow, false);
    bulb.light = new LampLight(color, lightIntensity, 1, false);
    this.parts = [bulb, makePole(false)];
    this.locals = this.parts.map(({ position, rotation, scale }) =>
      new Matrix4().compose(position, new Quaternion().setFromEuler(rotation), scale),
    );
    for (const part of this.parts) {
      const { material, light } = part;
      const records = [part, part.position, part.rotation, part.scale, material, material.color, material.emissive];
      for (const record of light === null ? records : [...records, light, light.color]) Object.freeze(record);
    }
    Object.freeze(this.parts);
  }

  /** Own copies of the parts, for a lamp whose children are asked for. */
  copy(): ProxyObject[] {
    return this.parts.map((part) => {
      const copy = new ProxyObject(part.kind, false);
      copy.position.copy(part.position);
      copy.rotation.copy(part.rotation);
      copy.scale.copy(part.scale);
      const material = copy.material;
      Object.assign(material, part.material);
      material.color = part.material.color.clone();
      material.emissive = part.material.emissive.clone();
      if (part.light !== null) {
        const { color, intensity, flickerIntensity } = part.light;
        copy.light = new LampLight(color, intensity, flickerIntensity, false);
      }
      return copy;
    });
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

function makePole(idDrawn: boolean): ProxyObject {
  const pole = new ProxyObject('cylinder', idDrawn);
  pole.position.set(0, bulbHeight / 2, 0);
  pole.scale.set(0.1, bulbHeight, 0.1);
  return pole;
}

function makeBulb(radius: number, color: Color, glow: number, idDrawn: boolean): ProxyObject {
  const bulb = new ProxyObject('sphere', idDrawn);
  bulb.position.set(0, bulbHeight, 0);
  bulb.scale.setScalar(radius);
  bulb.material.customShader = lampMaterial;
  bulb.material.emissive = color.clone().multiplyScalar(glow);
  bulb.material.flickerIntensity = 1;
  return bulb;
}

const warmWhiteLamp = new LampParts(0.4, warmWhite, 20, 40);
const warmOrangeLamp = new LampParts(0.4, warmOrange, 20, 40);
const redLamp = new LampParts(0.3, red, 2, 20);

/** Draws the ids of a lamp's bulb and its light, which the lamp's parts stand for. */
function skipBulbIds(): void {
  skipObjectIds(1 + POINT_LIGHT_OBJECTS);
}

/** A warm street lamp 5 high; the colour costs one random draw, between the pole's id and the bulb's. */
export function makeStreetLamp(): ProxyObject {
  const root = makeProxy();
  skipObjectIds(1); // the pole's
  const parts = Math.random() > 0.5 ? warmWhiteLamp : warmOrangeLamp;
  skipBulbIds();
  return root.holdLampParts(parts);
}

/** A red warning lamp; draws no random value. */
export function makeRedLamp(): ProxyObject {
  const root = makeProxy();
  skipObjectIds(1); // the pole's
  skipBulbIds();
  return root.holdLampParts(redLamp);
}
