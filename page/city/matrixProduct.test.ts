import { Matrix4, Quaternion, Vector3 } from 'three';
import { describe, expect, it } from 'vitest';
import { writeProduct } from './matrixProduct';

/** Float32 bits, so that -0 and +0 differ. */
const bits = (values: ArrayLike<number>): number[] => Array.from(new Uint32Array(new Float32Array(values).buffer));

const turned = (angle: number, axis: Vector3, position: Vector3, scale: Vector3): Matrix4 =>
  new Matrix4().compose(position, new Quaternion().setFromAxisAngle(axis, angle), scale);

describe('writeProduct', () => {
  it.each([
    ['a raised group and a lamp', turned(0, new Vector3(0, 1, 0), new Vector3(0, 8, 0), new Vector3(1, 1, 1)), turned(0, new Vector3(0, 1, 0), new Vector3(0.0018142035517496435, 0, 1003.6008995429844), new Vector3(0.5, 0.5, 0.5))],
    ['a quarter turn, whose zeros carry signs', new Matrix4(), turned(-Math.PI / 2, new Vector3(0, 1, 0), new Vector3(10.1, -0.5, 3.3), new Vector3(991, 1, 12))],
    ['turns about two axes, scaled', turned(0.7, new Vector3(1, 2, 3).normalize(), new Vector3(-3, 4, 5), new Vector3(2, -1, 0.25)), turned(-2.1, new Vector3(0, 0, 1), new Vector3(1e-7, 3e5, -2), new Vector3(3, 3, 3))],
  ])('writes the bits of three.js’s product for %s, at an offset', (_, a, b) => {
    const out = new Float32Array(20).fill(7);
    writeProduct(a.elements, b.elements, out, 3);
    expect(bits(out.subarray(3, 19))).toEqual(bits(new Matrix4().multiplyMatrices(a, b).elements));
    expect([...out.subarray(0, 3), out[19]]).toEqual([7, 7, 7, 7]);
  });
});
