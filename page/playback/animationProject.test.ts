import { Color, Object3D } from 'three';
import { getProject, types } from '@theatre/core';
import { describe, expect, it, vi } from 'vitest';
import { SHEET_ID, bindObjectToSheet, bindPassToSheet, storedProjectState } from './animationProject';

vi.mock('@theatre/core', async (importOriginal) => {
  const actual = await importOriginal<typeof import('@theatre/core')>();
  return { ...actual, types: { ...actual.types, number: vi.fn(actual.types.number) } };
});

let projects = 0;
/** A fresh project from the stored state, so each case binds into its own sheet. */
const storedSheet = () => getProject(`velvor project ${++projects}`, { state: storedProjectState }).sheet(SHEET_ID);

describe('bindPassToSheet with the stored project', () => {
  it('uses field defaults where nothing is stored, and a nudge step of 5 % of the value', () => {
    vi.mocked(types.number).mockClear();
    const custom: Record<string, unknown> = {
      name: 'CustomPass',
      enabled: true,
      gain: 4,
      offset: 0,
      tint: new Color(0.25, 0.5, 1),
      label: 'x',
    };
    bindPassToSheet(custom, storedSheet());
    expect(vi.mocked(types.number).mock.calls).toEqual([
      [4, { nudgeMultiplier: 0.2 }],
      [0, { nudgeMultiplier: 0 }],
    ]);
    expect(custom).toMatchObject({ enabled: true, gain: 4, offset: 0, label: 'x' });
    expect((custom.tint as Color).toArray()).toEqual([0.25, 0.5, 1]);
  });
});

describe('bindObjectToSheet', () => {
  it('binds a node by name; stored tracks at sequence position 0 win over static values', () => {
    const car = new Object3D();
    car.name = 'Car';
    bindObjectToSheet(car, storedSheet());
    expect(car.position.toArray()).toEqual([-79.44033145904541, 1, 0.4915199279785156]);
    expect(car.rotation.toArray()).toEqual([-Math.PI / 2, 0, 0, 'XYZ']);
  });

  it('keys an unnamed node as "Object3D" and keeps its own pose and rotation order', () => {
    const node = new Object3D();
    node.position.set(1, 2, 3);
    node.rotation.set(0.1, -0.2, 0.3, 'YXZ');
    bindObjectToSheet(node, storedSheet());
    expect(node.position.toArray()).toEqual([1, 2, 3]);
    expect(node.rotation.toArray()).toEqual([expect.closeTo(0.1, 12), expect.closeTo(-0.2, 12), expect.closeTo(0.3, 12), 'YXZ']);
  });
});
