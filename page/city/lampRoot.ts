// A lamp's root: an empty scene node that the city places once and never
// draws. The city holds some 29,000 of them, and three.js's constructor would
// give each four matrices, a quaternion and two change callbacks up front,
// which made them half the cost of generating the city. A lamp root makes
// those the first time something reads them, from its position, rotation and
// scale and its parent's world matrix, as three.js's matrix update would; its
// layers, animations and user data likewise, and its list of children when a
// child is added (until then it reads as one shared, frozen empty list).
import { Layers, MathUtils, Matrix3, Matrix4, Object3D, Quaternion, Vector3, type Euler } from 'three';

/**
 * Lamp roots are numbered down from −1: three.js numbers its own nodes up
 * from 0 with a counter of its own, so both stay unique.
 */
let nextId = -1;

/** Makes an empty lamp root at the origin; like three.js's constructor, it draws the four values of its uuid. */
export function makeLampRoot(position: Vector3, rotation: Euler, scale: Vector3): Object3D {
  return new LampRootFields(position, rotation, scale);
}

/** Whether a lamp root's matrices have been made; the world matrix is made after the local one. */
export function hasMatrices(node: Object3D): boolean {
  return Object.prototype.hasOwnProperty.call(node, 'matrix');
}

/** Never constructed: `makeLampRoot` gives it the fields three.js's constructor would. */
class LampRoot extends Object3D {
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
 * the engine size the object for these fields at once.
 */
const LampRootFields = function (this: Record<string, unknown>, position: Vector3, rotation: Euler, scale: Vector3) {
  this.isObject3D = true;
  Object.defineProperty(this, 'id', { value: nextId-- });
  this.uuid = MathUtils.generateUUID();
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
} satisfies Record<string, (node: LampRoot) => unknown>;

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
