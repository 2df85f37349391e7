// Per-instance values of the instanced opaque materials: which attributes a
// material reads besides the instance matrix, and how one instance's values
// are packed into the texels of an instance-data texture, which stand-ins
// read by instance index instead of through attributes.

/** A per-instance vertex attribute that the instancing builder fills from each proxy. */
export interface InstanceAttribute {
  name: string;
  size: number;
}

/** Per-instance attributes of the instanced standard variants. */
export const defaultInstanceAttributes: readonly InstanceAttribute[] = [
  { name: 'color', size: 3 },
  { name: 'emissive', size: 3 },
];

/** Floats of the instance matrix, which comes first in every instance's texels. */
export const MATRIX_FLOATS = 16;

/** Where each attribute of an instance lies in its run of RGBA texels. */
export interface InstanceLayout {
  /** Texels per instance: the matrix's four, then the attributes packed float by float. */
  texels: number;
  /** Float offset of each attribute within the instance's texels, in list order. */
  offsets: number[];
}

export function instanceLayout(attributes: readonly InstanceAttribute[]): InstanceLayout {
  const offsets: number[] = [];
  let floats = MATRIX_FLOATS;
  for (const { size } of attributes) {
    offsets.push(floats);
    floats += size;
  }
  return { texels: Math.ceil(floats / 4), offsets };
}
