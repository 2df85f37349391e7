// Turns placed proxies into instance data. World matrices come out of the same
// operations, in the same order, as three.js's updateMatrixWorld on the scene
// nodes the proxies stand for (compose the local matrix, then parent × local),
// so the float32 instance arrays hold the very same bits. Products are written
// straight into the arrays.
import { Matrix4, Quaternion, Vector3, type Color, type PointLight } from 'three';
import { defaultInstanceAttributes, type InstanceAttribute } from '../render/gbuffer/gBuffer';
import { writeProduct, type MatrixValues } from './matrixProduct';
import type { LampLight, ProxyKind, ProxyMaterial, ProxyObject, PropGroup } from './props';
import type { CitySurfaceMaterial } from './surfaceMaterials';

/** A lamp light volume's radius per unit of intensity, before its ancestors' scales. */
export const staticLightRadiusPerIntensity = 4;

/**
 * Float32 values appended one instance at a time, in chunks that are never
 * copied while the list grows (each as large as all before it), and joined
 * into one array of the exact length when asked for.
 */
class Float32List {
  /** Full chunks, in order. */
  readonly #full: Float32Array[] = [];
  #fullLength = 0;
  /** The chunk being filled, and how much of it is. */
  #values = new Float32Array(1024);
  #length = 0;

  push(value: number): void {
    if (this.#length === this.#values.length) this.#nextChunk(1);
    this.#values[this.#length++] = value;
  }

  pushColor(color: Color): void {
    this.#room(3);
    color.toArray(this.#values, this.#length);
    this.#length += 3;
  }

  /** Appends 16 values in one row. */
  pushMatrix(elements: MatrixValues): void {
    const at = this.claim(16);
    const values = this.#values;
    for (let i = 0; i < 16; i++) values[at + i] = elements[i];
  }

  /** Appends a × b, 16 values in one row. */
  pushProduct(a: MatrixValues, b: MatrixValues): void {
    const at = this.claim(16);
    writeProduct(a, b, this.#values, at);
  }

  /** Makes room for `count` values in a row and returns where in the current chunk they go; the caller writes them. */
  claim(count: number): number {
    this.#room(count);
    const at = this.#length;
    this.#length += count;
    return at;
  }

  /** Appends a short row; a loop, as the rows hold one to three values. */
  pushAll(values: Float32Array): void {
    const at = this.claim(values.length);
    const chunk = this.#values;
    for (let i = 0; i < values.length; i++) chunk[at + i] = values[i];
  }

  toArray(): Float32Array {
    const joined = new Float32Array(this.#fullLength + this.#length);
    let at = 0;
    for (const chunk of this.#full) {
      joined.set(chunk, at);
      at += chunk.length;
    }
    joined.set(this.#values.subarray(0, this.#length), at);
    return joined;
  }

  /** Makes room for `count` values in a row in the current chunk. */
  #room(count: number): void {
    if (this.#length + count > this.#values.length) this.#nextChunk(count);
  }

  #nextChunk(count: number): void {
    this.#full.push(this.#values.subarray(0, this.#length));
    this.#fullLength += this.#length;
    this.#values = new Float32Array(Math.max(this.#fullLength, count));
    this.#length = 0;
  }
}

/**
 * Appends to each list the values its attribute names in the material record:
 * a number as one float, a colour as linear r, g, b, the rest of the row 0.
 */
function pushValues(lists: readonly Float32List[], attributes: readonly InstanceAttribute[], material: ProxyMaterial): void {
  const record = material as unknown as Record<string, unknown>;
  for (let a = 0; a < attributes.length; a++) {
    const { name, size } = attributes[a];
    const values = lists[a];
    const value = record[name];
    let written = 0;
    if (typeof value === 'number') {
      values.push(value);
      written = 1;
    } else if (size >= 3 && isColor(value)) {
      values.pushColor(value);
      written = 3;
    }
    for (; written < size; written++) values.push(0);
  }
}

/**
 * Proxies of one instanced mesh, in scene order. The first proxy's surface
 * material decides for all: the per-instance attributes it declares, or the
 * standard material's colour and emission when it has none or declares none.
 */
export class PlacedProxies {
  readonly customShader: CitySurfaceMaterial | null;
  readonly attributes: readonly InstanceAttribute[];
  #count = 0;
  readonly #matrices = new Float32List();
  readonly #values: Float32List[];
  /** The attribute rows of shared material records, read once each. */
  readonly #sharedRows = new Map<ProxyMaterial, Float32Array[]>();

  constructor(first: ProxyMaterial) {
    this.customShader = first.customShader;
    const declared = this.customShader?.instanceAttributes ?? [];
    this.attributes = declared.length > 0 ? declared : defaultInstanceAttributes;
    this.#values = this.attributes.map(() => new Float32List());
  }

  get count(): number {
    return this.#count;
  }

  /**
   * Copies the world matrix (column-major values), and from the material
   * record the values the attribute list names: a number as one float, a
   * colour as linear r, g, b.
   */
  add(matrixWorld: MatrixValues, material: ProxyMaterial): void {
    this.#count++;
    this.#matrices.pushMatrix(matrixWorld);
    pushValues(this.#values, this.attributes, material);
  }

  /**
   * Adds an instance whose world matrix is parent × local, for a material
   * record that many proxies share and that stays as it is: its values are
   * read once.
   */
  addShared(parentWorld: MatrixValues, local: MatrixValues, material: ProxyMaterial): void {
    let rows = this.#sharedRows.get(material);
    if (rows === undefined) {
      const lists = this.attributes.map(() => new Float32List());
      pushValues(lists, this.attributes, material);
      rows = lists.map((list) => list.toArray());
      this.#sharedRows.set(material, rows);
    }
    this.#count++;
    this.#matrices.pushProduct(parentWorld, local);
    for (let a = 0; a < rows.length; a++) this.#values[a].pushAll(rows[a]);
  }

  /** 16 floats per instance, column by column. */
  matrixArray(): Float32Array {
    return this.#matrices.toArray();
  }

  /** The values of attribute `a` of the list, `size` floats per instance. */
  attributeArray(a: number): Float32Array {
    return this.#values[a].toArray();
  }
}

function isColor(value: unknown): value is Color {
  return (value as Color | undefined)?.isColor === true;
}

/** Lights of one light-volume set, in order: world matrix, linear colour, intensity, flicker intensity. */
export class PlacedLights {
  readonly #matrices = new Float32List();
  readonly #colors = new Float32List();
  readonly #intensities = new Float32List();
  readonly #flickers = new Float32List();
  #count = 0;

  /** Point lights with current world matrices; a light without a flicker intensity in its user data gets 0. */
  static of(lights: readonly PointLight[]): PlacedLights {
    const placed = new PlacedLights();
    for (const light of lights) {
      const flicker: unknown = light.userData.flickerIntensity;
      placed.add(light.matrixWorld.elements, light.color, light.intensity, typeof flicker === 'number' ? flicker : 0);
    }
    return placed;
  }

  get count(): number {
    return this.#count;
  }

  /**
   * Adds a light at the origin of a node with this world matrix, its volume a
   * sphere of `radius` before the node's own scales.
   */
  addAt(nodeWorld: MatrixValues, radius: number, color: Color, intensity: number, flickerIntensity: number): void {
    lightScale.setScalar(radius);
    local.compose(origin, unrotated, lightScale);
    this.#count++;
    this.#matrices.pushProduct(nodeWorld, local.elements);
    this.#addValues(color, intensity, flickerIntensity);
  }

  /** Adds a light with this world matrix (column-major values). */
  add(matrixWorld: MatrixValues, color: Color, intensity: number, flickerIntensity: number): void {
    this.#count++;
    this.#matrices.pushMatrix(matrixWorld);
    this.#addValues(color, intensity, flickerIntensity);
  }

  #addValues(color: Color, intensity: number, flickerIntensity: number): void {
    this.#colors.pushColor(color);
    this.#intensities.push(intensity);
    this.#flickers.push(flickerIntensity);
  }

  matrixArray(): Float32Array {
    return this.#matrices.toArray();
  }

  colorArray(): Float32Array {
    return this.#colors.toArray();
  }

  intensityArray(): Float32Array {
    return this.#intensities.toArray();
  }

  flickerArray(): Float32Array {
    return this.#flickers.toArray();
  }
}

const origin = new Vector3();
const unrotated = new Quaternion();
const lightScale = new Vector3();
const quaternion = new Quaternion();
const local = new Matrix4();

/**
 * Collects placed proxies by kind (boxes also by surface material) and the
 * lamps' lights, in the depth-first order of the scene they stand for: each
 * proxy before its children, children in the order they were added.
 */
export class ProxyPlacement {
  /** Boxes by their surface material's name ("default" without one), in the order of each name's first box. */
  readonly boxes = new Map<string, PlacedProxies>();
  spheres: PlacedProxies | null = null;
  cylinders: PlacedProxies | null = null;
  /** The lamps' lights, each scaled to its light volume: 4 × intensity times its ancestors' scales. */
  readonly lights = new PlacedLights();
  /** One world matrix per depth below the placed proxy. */
  readonly #worlds: Matrix4[] = [];

  get boxCount(): number {
    let count = 0;
    for (const boxes of this.boxes.values()) count += boxes.count;
    return count;
  }

  /** Places the proxies a group holds under its current world matrix, then lets go of them. */
  placeGroup(group: PropGroup): void {
    for (const proxy of group.proxies) this.place(proxy, group.matrixWorld);
    group.proxies.length = 0;
  }

  /**
   * Places a proxy and its descendants under a parent with this world matrix.
   */
  place(proxy: ProxyObject, parentWorld: Matrix4, depth = 0): void {
    // A kindless proxy's lamp root makes the same matrices from the same
    // transform when something first reads them.
    const world = this.#worldAt(depth);
    local.compose(proxy.position, quaternion.setFromEuler(proxy.rotation), proxy.scale);
    world.multiplyMatrices(parentWorld, local);
    const elements = world.elements;
    if (proxy.kind !== null) this.#listOf(proxy.kind, proxy.material).add(elements, proxy.material);
    if (proxy.light !== null) this.#placeLight(elements, proxy.light);
    const lampParts = proxy.lampParts;
    if (lampParts !== null) {
      // Shared parts: the product with their local matrix goes straight into the arrays, their material is read once.
      const { parts, locals } = lampParts;
      for (let i = 0; i < parts.length; i++) {
        const part = parts[i];
        const partLocal = locals[i].elements;
        if (part.kind !== null) this.#listOf(part.kind, part.material).addShared(elements, partLocal, part.material);
        if (part.light !== null) this.#placeLight(this.#worldAt(depth + 1).multiplyMatrices(world, locals[i]).elements, part.light);
      }
      return;
    }
    for (const child of proxy.children) this.place(child, world, depth + 1);
  }

  #placeLight(world: MatrixValues, light: LampLight): void {
    const radius = staticLightRadiusPerIntensity * light.intensity;
    this.lights.addAt(world, radius, light.color, light.intensity, light.flickerIntensity);
  }

  #listOf(kind: ProxyKind, material: ProxyMaterial): PlacedProxies {
    if (kind === 'sphere') return (this.spheres ??= new PlacedProxies(material));
    if (kind === 'cylinder') return (this.cylinders ??= new PlacedProxies(material));
    const name = material.customShader?.name ?? 'default';
    let boxes = this.boxes.get(name);
    if (boxes === undefined) {
      boxes = new PlacedProxies(material);
      this.boxes.set(name, boxes);
    }
    return boxes;
  }

  #worldAt(depth: number): Matrix4 {
    while (this.#worlds.length <= depth) this.#worlds.push(new Matrix4());
    return this.#worlds[depth];
  }
}
