import { Group } from 'three';
import type { ISheet } from '@theatre/core';
import { describe, expect, it, vi } from 'vitest';
import type { GBufferObjectData } from '../render/gbuffer/gBuffer';
import { adoptNode } from './populateWorld';

describe('adoptNode', () => {
  it('binds only nodes carrying a sheet key, and gives every node its history', () => {
    const onValuesChange = vi.fn();
    const object = vi.fn(() => ({ onValuesChange }));
    const sheet = { object } as unknown as ISheet;
    const plain = new Group();
    const marked = new Group();
    marked.name = 'Car';
    marked.userData.t_id = 'car';
    adoptNode(plain, sheet);
    adoptNode(marked, sheet);
    expect(object).toHaveBeenCalledTimes(1);
    expect(object.mock.calls[0]).toContain('Car');
    for (const node of [plain, marked]) {
      expect((node.userData.gBuffer as GBufferObjectData).previousWorldMatrix).toBe(node.matrixWorld);
    }
  });
});
