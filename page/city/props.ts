// Placeholders the city generator places instead of meshes, and the two lamp
// props built from them. Proxies of one kind and surface material are later
// merged into one instanced mesh.
import { Color, Object3D, PointLight } from 'three';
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

/** A scene node standing for one instance of a unit primitive, scaled by its own scale. */
export class ProxyObject extends Object3D {
  readonly isProxyObject = true;
  material = new ProxyMaterial();
}

export function proxyKind(node: Object3D): ProxyKind | null {
  if (node.userData.box === true) return 'box';
  if (node.userData.sphere === true) return 'sphere';
  if (node.userData.cylinder === true) return 'cylinder';
  return null;
}

export function makeProxy(): ProxyObject {
  return new ProxyObject();
}

function makeKindProxy(kind: ProxyKind): ProxyObject {
  const proxy = new ProxyObject();
  proxy.userData[kind] = true;
  return proxy;
}

export function makeBoxProxy(): ProxyObject {
  return makeKindProxy('box');
}

export function makeSphereProxy(): ProxyObject {
  return makeKindProxy('sphere');
}

export function makeCylinderProxy(): ProxyObject {
  return makeKindProxy('cylinder');
}

const bulbHeight = 5;

function makePole(): ProxyObject {
  const pole = makeCylinderProxy();
  pole.position.set(0, bulbHeight / 2, 0);
  pole.scale.set(0.1, bulbHeight, 0.1);
  return pole;
}

function makeBulb(radius: number, color: number, glow: number): ProxyObject {
  const bulb = makeSphereProxy();
  bulb.position.set(0, bulbHeight, 0);
  bulb.scale.setScalar(radius);
  bulb.material.customShader = lampMaterial;
  bulb.material.emissive = new Color(color).multiplyScalar(glow);
  bulb.material.flickerIntensity = 1;
  return bulb;
}

function makeLampLight(color: number, intensity: number): PointLight {
  const light = new PointLight(color, intensity);
  light.userData.flickerIntensity = 1;
  return light;
}

/** A warm street lamp 5 high; the colour costs one random draw. */
export function makeStreetLamp(): ProxyObject {
  const root = makeProxy();
  const pole = makePole();
  const color = Math.random() > 0.5 ? 0xffccaa : 0xffaa77;
  const bulb = makeBulb(0.4, color, 20);
  root.add(bulb);
  bulb.add(makeLampLight(color, 40));
  root.add(pole);
  return root;
}

/** A red warning lamp; draws no random value. */
export function makeRedLamp(): ProxyObject {
  const root = makeProxy();
  const pole = makePole();
  const bulb = makeBulb(0.3, 0xff0000, 2);
  root.add(bulb);
  bulb.add(makeLampLight(0xff0000, 20));
  root.add(pole);
  return root;
}
