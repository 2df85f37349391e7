import { AnimationClip, Euler, Group, LoadingManager, MathUtils, Object3D, Quaternion, Vector3, type WebGLRenderer } from 'three';
import type { ISheet } from '@theatre/core';
import { describe, expect, it, vi } from 'vitest';
import { MainCamera } from '../playback/mainCamera';
import { World } from '../playback/world';
import { hasMatrices, makeLampRoot } from './lampRoot';
import { populateWorld } from './populateWorld';
import { SeededRandom } from './seededRandom';

function root(): Object3D {
  return makeLampRoot(new Vector3(), new Euler(), new Vector3(1, 1, 1));
}

/** A parent with a transform of its own, its world matrix up to date. */
function parent(): Group {
  const group = new Group();
  group.position.set(10, 8, -3);
  group.rotation.set(0.2, -0.7, 0.05);
  group.scale.set(1, 2, 0.5);
  group.updateMatrixWorld(true);
  return group;
}

describe('makeLampRoot', () => {
  it.each([
    ['at the origin', () => {}],
    ['moved, turned and scaled', (n: Object3D) => {
      n.position.set(-4.5, 5, 1 / 3);
      n.rotation.set(0.3, 1.1, -2.9, 'YXZ');
      n.scale.setScalar(0.4);
    }],
    ['turned by its quaternion', (n: Object3D) => n.quaternion.setFromAxisAngle(new Vector3(1, 2, 3).normalize(), 0.8)],
  ])('makes, %s, the matrices three.js makes for a node under the same parent', (_, place) => {
    const [made, reference] = [root(), new Object3D()];
    parent().add(made);
    parent().add(reference);
    for (const node of [made, reference]) place(node);
    reference.updateMatrixWorld(true);
    made.updateMatrixWorld(true);
    expect(made.quaternion.toArray()).toEqual(reference.quaternion.toArray());
    expect(made.rotation.toArray()).toEqual(reference.rotation.toArray());
    expect(made.matrix.elements).toEqual(reference.matrix.elements);
    expect(made.matrixWorld.elements).toEqual(reference.matrixWorld.elements);
  });

  it('is a scene node with its own number and uuid', () => {
    const [a, b] = [root(), root()];
    expect(a).toBeInstanceOf(Object3D);
    expect(a.isObject3D).toBe(true);
    expect(a.id).not.toBe(b.id);
    // three.js numbers its nodes from its own counter: none of them meets a lamp root's.
    expect([a.id, b.id]).not.toContain(new Object3D().id);
    expect(a.uuid).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(a.uuid).not.toBe(b.uuid);
  });

  it.each([
    ['layers', (n: Object3D) => n.layers.enable(3), (n: Object3D) => n.layers.isEnabled(3)],
    ['user data', (n: Object3D) => void (n.userData.mark = 1), (n: Object3D) => n.userData.mark === 1],
    ['animations', (n: Object3D) => void n.animations.push(new AnimationClip()), (n: Object3D) => n.animations.length === 1],
    ['children', (n: Object3D) => void n.add(new Object3D()), (n: Object3D) => n.children.length === 1],
  ])('gives each root %s of its own, made when first used', (_, change, changed) => {
    const [a, b] = [root(), root()];
    expect(changed(a)).toBe(false);
    change(a);
    expect([changed(a), changed(b), changed(root())]).toEqual([true, false, false]);
    expect(changed(new Object3D().copy(a))).toBe(true);
  });

  it('adopts added children as three.js does: parent, order, events, removal', () => {
    const node = root();
    const [first, second] = [new Object3D(), new Object3D()];
    const events: string[] = [];
    node.addEventListener('childadded', ({ child }) => events.push(`added ${child === first ? 'first' : 'second'}`));
    first.addEventListener('added', () => events.push('first told'));
    node.add(first, second);
    expect(node.children).toEqual([first, second]);
    expect([first.parent, second.parent]).toEqual([node, node]);
    expect(events).toEqual(['first told', 'added first', 'added second']);
    node.remove(first);
    expect(node.children).toEqual([second]);
    expect(root().remove(first).children).toEqual([]);
  });

  it.each([
    ['the show seed', new SeededRandom()],
    ['draws at the ends of [0, 1)', { next: (() => { let k = 0; return () => [0, 0.9999999999, 0.5, 2 ** -32][k++ % 4]; })() }],
  ])('draws its uuid as three.js does, with %s, for thousands of roots', (_, source) => {
    // Each root draws four values; three.js makes its uuid of the same four.
    const values = Array.from({ length: 4 * 3000 }, () => source.next());
    let next = 0;
    vi.spyOn(Math, 'random').mockImplementation(() => values[next++]);
    const roots = Array.from({ length: 3000 }, root);
    expect(next).toBe(values.length);
    next = 0;
    const expected = roots.map(() => MathUtils.generateUUID());
    vi.restoreAllMocks();
    expect(roots.map((node) => node.uuid)).toEqual(expected);
  });

  it('keeps rotation and quaternion in step once made, both ways', () => {
    const node = root();
    const quaternion = node.quaternion;
    node.rotation.set(0.5, 0, 0);
    expect(quaternion.toArray()).toEqual(new Quaternion().setFromEuler(new Euler(0.5, 0, 0)).toArray());
    quaternion.setFromAxisAngle(new Vector3(0, 1, 0), 0.25);
    expect(node.rotation.y).toBeCloseTo(0.25, 12);
  });

  it('makes nothing on a matrix update before anything reads it, and reads the latest transform after', () => {
    const node = root();
    const group = parent();
    group.add(node);
    group.updateMatrixWorld(true);
    node.updateWorldMatrix(true, true);
    expect(hasMatrices(node)).toBe(false);
    node.position.x = 5;
    const reference = new Object3D();
    reference.position.x = 5;
    group.add(reference);
    reference.updateMatrixWorld(true);
    expect(node.matrixWorld.elements).toEqual(reference.matrixWorld.elements);
    expect(hasMatrices(node)).toBe(true);
  });
});

describe('the city’s lamp roots', () => {
  it('make no matrices while the city is generated, adopted and its scene updated', () => {
    const random = new SeededRandom();
    vi.spyOn(Math, 'random').mockImplementation(() => random.next());
    for (const method of ['log', 'table', 'time', 'timeEnd', 'warn'] as const) vi.spyOn(console, method).mockImplementation(() => {});
    const world = new World({} as WebGLRenderer, new MainCamera(16 / 9), {} as ISheet, new LoadingManager(), {
      textReadingMaterials: [],
    });
    populateWorld(world);
    vi.restoreAllMocks();
    let roots = 0;
    world.scene.traverse((node) => {
      if (node.type !== 'Object3D' || node.children.length > 0) return;
      roots++;
      expect(hasMatrices(node)).toBe(false);
    });
    expect(roots).toBeGreaterThan(20_000);
  }, 60_000);
});
