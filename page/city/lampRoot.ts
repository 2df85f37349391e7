// A lamp's root: an empty scene node that the city places once and never
// draws. The city holds some 29,000 of them, and three.js's constructor would
// give each four matrices, a quaternion and two change callbacks up front,
// which made them half the cost of generating the city. A lamp root makes
// those the first time something reads them, from its position, rotation and
// scale and its parent's world matrix, as three.js's matrix update would; its
// layers, animations and user data likewise, and its list of children when a
// child is added (until then it reads as one shared, frozen empty list), and
// its uuid string from the four values it drew when it was made.
import { Layers, Matrix3, Matrix4, Object3D, Quaternion, Vector3, type Euler } from 'three';

/**
 * Lamp roots are numbered down from −1: three.js numbers its own nodes up
 * from 0 with a counter of its own, so both stay unique.
 */
let nextId = -1;

/**
 * The four words of lamp roots' uuids as three.js draws them, kept in shared
 * blocks: each root holds its block and where its words start, so a block
 * lives as long as its roots do.
 */
const UUID_BLOCK_ROOTS = 1024;
let uuidBlock = new Int32Array(4 * UUID_BLOCK_ROOTS);
let uuidBlockUsed = 0;

/** Makes an empty lamp root at the origin; like three.js's constructor, it draws the four values of its uuid. */
export function makeLampRoot(position: Vector3, rotation: Euler, scale: Vector3): Object3D {
  return new LampRootFields(position, rotation, scale);
}

/** Whether a lamp root's matrices have been made; the world matrix is made after the local one. */
export function hasMatrices(node: Object3D): boolean {
  return Object.prototype.hasOwnProperty.call(node, 'matrix');
}

/** Whether the node is a lamp root with neither matrices nor children: a matrix update has nothing to do there. */
export function isBareLampRoot(node: Object3D): boolean {
  return (node as Partial<LampRoot>).isLampRoot === true && node.children.length === 0 && !hasMatrices(node);
}

/** Never constructed itself: `LampRootFields` makes its instances with the fields three.js's constructor would. */
class LampRoot extends Object3D {
  declare readonly isLampRoot: true;
  /** The block that holds this root's uuid words, and where they start. */
  declare uuidWords: Int32Array;
  declare uuidAt: number;

  override add(...objects: Object3D[]): this {
    if (!Object.prototype.hasOwnProperty.call(this, 'children')) settle(this, 'children', []);
    return super.add(...objects);
  }

  // Until its matrices are made there is nothing to update: they will be made
  // from the current transform and the parent's world matrix.
  override updateMatrix(): void {
    if (hasMatrices(this)) super.updateMatrix();
  }

  override updateMatrixWorld(force?: boolean): void {
    if (hasMatrices(this) || this.children.length > 0) super.updateMatrixWorld(force);
  }

  override updateWorldMatrix(updateParents: boolean, updateChildren: boolean): void {
    if (hasMatrices(this) || this.children.length > 0) super.updateWorldMatrix(updateParents, updateChildren);
    else if (updateParents && this.parent !== null) this.parent.updateWorldMatrix(true, false);
  }
}

/**
 * Makes a lamp root with three.js's fields in three.js's order, so that every
 * lamp root has one shape. A constructor of its own (not Object.create) lets
 * the engine size the object for these fields at once. The id is a plain field
 * (three.js defines a read-only one, a slow path the engine takes per node).
 */
const LampRootFields = function (this: Record<string, unknown>, position: Vector3, rotation: Euler, scale: Vector3) {
  this.isObject3D = true;
  const id = nextId--;
  this.id = id;
  if (uuidBlockUsed === uuidBlock.length) {
    uuidBlock = new Int32Array(4 * UUID_BLOCK_ROOTS);
    uuidBlockUsed = 0;
  }
  this.uuidWords = uuidBlock;
  this.uuidAt = uuidBlockUsed;
  drawUuid(uuidBlock, uuidBlockUsed);
  uuidBlockUsed += 4;
  this.name = '';
  this.type = 'Object3D';
  this.parent = null;
  this.position = position;
  this.rotation = rotation;
  this.scale = scale;
  this.matrixAutoUpdate = Object3D.DEFAULT_MATRIX_AUTO_UPDATE;
  this.matrixWorldAutoUpdate = Object3D.DEFAULT_MATRIX_WORLD_AUTO_UPDATE;
  this.matrixWorldNeedsUpdate = false;
  this.visible = true;
  this.castShadow = false;
  this.receiveShadow = false;
  this.frustumCulled = true;
  this.renderOrder = 0;
} as unknown as new (position: Vector3, rotation: Euler, scale: Vector3) => LampRoot;
LampRootFields.prototype = LampRoot.prototype;

/** Draws the four words of a uuid into `words` from `at` on, as three.js's `generateUUID` does. */
function drawUuid(words: Int32Array, at: number): void {
  for (let w = at; w < at + 4; w++) words[w] = (Math.random() * 0xffffffff) | 0;
}

/** Two lowercase hex digits per byte value. */
const hexPairs = Array.from({ length: 256 }, (_, byte) => byte.toString(16).padStart(2, '0'));

/** The uuid string three.js's `generateUUID` makes of these words: a version 4 uuid, lowercase. */
function uuidOf(words: Int32Array, at: number): string {
  const [d0, d1, d2, d3] = [words[at], words[at + 1], words[at + 2], words[at + 3]];
  const hex = (word: number, shift: number, mask = 0xff, set = 0): string => hexPairs[((word >> shift) & mask) | set];
  return (
    `${hex(d0, 0)}${hex(d0, 8)}${hex(d0, 16)}${hex(d0, 24)}-${hex(d1, 0)}${hex(d1, 8)}-` +
    `${hex(d1, 16, 0x0f, 0x40)}${hex(d1, 24)}-${hex(d2, 0, 0x3f, 0x80)}${hex(d2, 8)}-` +
    `${hex(d2, 16)}${hex(d2, 24)}${hex(d3, 0)}${hex(d3, 8)}${hex(d3, 16)}${hex(d3, 24)}`
  );
}

/** Gives the node an own field with this value, in place of the prototype's accessor; a write does the same. */
function settle<T>(node: object, key: string, value: T): T {
  Object.defineProperty(node, key, { value, writable: true, enumerable: true, configurable: true });
  return value;
}

const made = {
  up: () => Object3D.DEFAULT_UP.clone(),
  quaternion: (node: LampRoot) => {
    // Kept in step with the rotation both ways, as three.js's constructor wires them.
    const { rotation } = node;
    const quaternion = new Quaternion().setFromEuler(rotation, false);
    rotation._onChange(() => quaternion.setFromEuler(rotation, false));
    quaternion._onChange(() => rotation.setFromQuaternion(quaternion, undefined, false));
    return quaternion;
  },
  matrix: (node: LampRoot) => new Matrix4().compose(node.position, node.quaternion, node.scale),
  matrixWorld: (node: LampRoot) => {
    const { parent, matrix } = node;
    return parent === null ? matrix.clone() : new Matrix4().multiplyMatrices(parent.matrixWorld, matrix);
  },
  modelViewMatrix: () => new Matrix4(),
  normalMatrix: () => new Matrix3(),
  layers: () => new Layers(),
  animations: () => [],
  userData: () => ({}),
  uuid: (node: LampRoot) => uuidOf(node.uuidWords, node.uuidAt),
} satisfies Record<string, (node: LampRoot) => unknown>;

Object.defineProperty(LampRoot.prototype, 'isLampRoot', { value: true });

/** The children of every lamp root that has none: `add` gives a root a list of its own. */
const noChildren: readonly Object3D[] = Object.freeze([]);

Object.defineProperty(LampRoot.prototype, 'children', {
  configurable: true,
  enumerable: true,
  get: () => noChildren,
  set(this: LampRoot, value: Object3D[]) {
    settle(this, 'children', value);
  },
});

for (const [key, make] of Object.entries(made)) {
  Object.defineProperty(LampRoot.prototype, key, {
    configurable: true,
    enumerable: true,
    get(this: LampRoot) {
      return settle(this, key, make(this));
    },
    set(this: LampRoot, value: unknown) {
      settle(this, key, value);
    },
  });
}
