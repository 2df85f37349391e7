import { MathUtils, type Color, type Object3D } from 'three';
import { types, type ISheet } from '@theatre/core';

// The tunable pass settings live in one sheet of an animation project. The
// stored state below is in the library's project-state format; at binding its
// static overrides replace the passes' built-in defaults.

export const PROJECT_ID = 'velvor project';
export const SHEET_ID = 'velvor sheet';

interface StoredKeyframe {
  id: string;
  position: number;
  value: number;
  type: 'bezier';
  connectedRight: boolean;
  /** Left handle x, y, then right handle x, y. */
  handles: [number, number, number, number];
}

interface StoredTrack {
  type: 'BasicKeyframedTrack';
  __debugName: string;
  keyframes: StoredKeyframe[];
}

interface StoredObjectTracks {
  trackData: Record<string, StoredTrack>;
  trackIdByPropPath: Record<string, string>;
}

interface StoredSheet {
  staticOverrides: { byObject: Record<string, Record<string, unknown>> };
  sequence: {
    type: 'PositionalSequence';
    length: number;
    subUnitsPerUnit: number;
    tracksByObject: Record<string, StoredObjectTracks>;
  };
}

export interface StoredProjectState {
  definitionVersion: string;
  revisionHistory: string[];
  sheetsById: Record<string, StoredSheet>;
}

type Handles = StoredKeyframe['handles'];

function carTrack(id: string, propPath: string, keys: [string, number, number, Handles][]): [string, StoredTrack] {
  return [
    id,
    {
      type: 'BasicKeyframedTrack',
      __debugName: `Car:${propPath}`,
      keyframes: keys.map(([keyId, position, value, handles]) => ({
        id: keyId,
        position,
        value,
        type: 'bezier',
        connectedRight: true,
        handles,
      })),
    },
  ];
}

const carTracks = [
  carTrack('Qm3vXo0aLk', '["position","x"]', [
    ['a7Rk2pWq9X', 0, -79.44033145904541, [0.5, 1, 0.55, 0.085]],
    ['b3Ty8nLm1Z', 5, -104.44033145904541, [0.68, 0.53, 0.25, 0.46]],
    ['c9Pq4sVd2K', 10, -131.4403314590454, [0.45, 0.94, 0.55, 0.085]],
    ['d1Wx6hJr5N', 15, -104.26873076705203, [0.68, 0.53, 0.25, 0.46]],
    ['e5Zc3gFt8B', 20, -79.44033145904541, [0.45, 0.94, 0.5, 0]],
  ]),
  carTrack('Rf8_tYb2Uc', '["position","y"]', [['f2Lm7kQa4S', 0, 1, [0.5, 1, 0.5, 0]]]),
  carTrack('Sd1-pZn6Ve', '["position","z"]', [
    ['g8Hn5rXe3D', 0, 0.4915199279785156, [0.5, 1, 0.25, 0.46]],
    ['h4Jb9wCy6G', 5, 26.491519927978516, [0.45, 0.94, 0.55, 0.085]],
    ['i6Kv2mUo7F', 10, -0.5084800720214844, [0.68, 0.53, 0.25, 0.46]],
    ['j0Ns8tRi1H', 15, -27.00518005871392, [0.45, 0.94, 0.55, 0.085]],
    ['k7Pd4yEu9J', 20, 0.4915199279785156, [0.68, 0.53, 0.5, 0]],
  ]),
  carTrack('Tg4kWc9_Xa', '["rotation","z"]', [
    ['l3Qf6zAw2L', 0, 0, [0.5, 1, 0.5, 0.5]],
    ['m9Rg1xSb5M', 5, -90, [0.5, 0.5, 0.5, 0.5]],
    ['n5Sh7vDc8P', 10, -180, [0.5, 0.5, 0.5, 0.5]],
    ['o1Tj3uGn4Q', 15, -270, [0.5, 0.5, 0.5, 0.5]],
    ['p8Uk9qHm6R', 20, -360, [0.5, 0.5, 0.5, 0]],
  ]),
];

export const storedProjectState: StoredProjectState = {
  definitionVersion: '0.4.0',
  revisionHistory: [
    'x8Fq2Lw0vB7nTz4K',
    'a3Rd9Yp_Mc6sJh1E',
    'Vt5Nk-Ug2Xo8Wb3Q',
    'Hm7Ze4Cr1Lq9Sf0A',
    'p6Gy_Bd3Kn8Tw2Jv',
    'Eo1Xs5Mi9Qa-Ru4C',
    'Lz0Wc7Hf3Vb6Pk8N',
    'Dj4Uy8Ot2Ge5Za1S',
    'Qb9Rn1Ia6Ex-Ym3T',
    'Kw2Sv6Fp0Ld7Hc9M',
  ],
  sheetsById: {
    [SHEET_ID]: {
      staticOverrides: {
        byObject: {
          BloomPass: { bloomStrength: 0.07000000000000184, filterRadius: 0.005 },
          SSAOPass: { scale: 1 },
          FinalLightPass: {
            irradianceIntensity: 2,
            constantAmbientLight: { r: 0.011764705882352941, g: 0.011764705882352941, b: 0.011764705882352941, a: 1 },
            iblExposure: 1,
            iblGamma: 2,
          },
          SkyPass: { exposure: 0.27, gamma: 1.98 },
          Car: {
            position: { x: -13.44033145904541, y: 0.9764564037322998, z: 10.491519927978516 },
            rotation: { x: -90, y: 0, z: 0 },
          },
          MotionBlurPass: { amount: 0 },
          DebugPass: { alpha: 0.8, mode: 1 },
          SpecularCompositionPass: { totalSpecularIntensity: 1 },
          IBLPass: {
            constantAmbientLight: { r: 0, g: 0, b: 0, a: 1 },
            irradianceIntensity: 0.3,
            iblExposure: 1.75,
            iblGamma: 2.53,
          },
          BokehPass: { focus: 98.7, aperture: 0.002, maxBlur: 0.00775 },
          FogPass: {
            amount: 0.0005,
            fogColor: { r: 0.3176470588235294, g: 0.3568627450980392, b: 0.403921568627451, a: 1 },
          },
          'IBL Diffuse output': { intensity: 1 },
        },
      },
      sequence: {
        type: 'PositionalSequence',
        length: 20,
        subUnitsPerUnit: 30,
        tracksByObject: {
          BloomPass: { trackData: {}, trackIdByPropPath: {} },
          Car: {
            trackData: Object.fromEntries(carTracks),
            trackIdByPropPath: Object.fromEntries(carTracks.map(([id, track]) => [track.__debugName.slice(4), id])),
          },
        },
      },
    },
  },
};

const isColor = (value: unknown): value is Color => (value as Color | null)?.isColor === true;

/**
 * Makes the pass's number and colour fields the properties of a sheet object
 * named after the pass, and writes the sheet's values back into those fields:
 * once right away, and on every later change.
 */
export function bindPassToSheet(pass: object, sheet: ISheet): void {
  const fields = pass as Record<string, unknown>;
  const name = fields.name;
  const key = typeof name === 'string' && name !== '' ? name : 'RenderPass';
  const props: Record<string, ReturnType<typeof types.number> | ReturnType<typeof types.rgba>> = {};
  for (const [field, value] of Object.entries(fields)) {
    if (typeof value === 'number') props[field] = types.number(value, { nudgeMultiplier: value * 0.05 });
  }
  for (const [field, value] of Object.entries(fields)) {
    if (isColor(value)) props[field] = types.rgba({ r: value.r, g: value.g, b: value.b, a: 1 });
  }
  sheet.object(key, props).onValuesChange((values: Record<string, unknown>) => {
    for (const [field, value] of Object.entries(values)) {
      const target = fields[field];
      if (typeof value === 'number') {
        fields[field] = value;
      } else if (isColor(target)) {
        const { r, g, b } = value as { r: number; g: number; b: number };
        target.r = r;
        target.g = g;
        target.b = b;
      }
    }
  });
}

/** Binds a scene node's position and rotation (degrees on the sheet) to a sheet object named after the node. */
export function bindObjectToSheet(node: Object3D, sheet: ISheet): void {
  const key = node.name || 'Object3D';
  const { position, rotation } = node;
  const object = sheet.object(key, {
    position: types.compound({ x: position.x, y: position.y, z: position.z }),
    rotation: types.compound({
      x: MathUtils.radToDeg(rotation.x),
      y: MathUtils.radToDeg(rotation.y),
      z: MathUtils.radToDeg(rotation.z),
    }),
  });
  object.onValuesChange((values) => {
    node.position.set(values.position.x, values.position.y, values.position.z);
    node.rotation.set(
      MathUtils.degToRad(values.rotation.x),
      MathUtils.degToRad(values.rotation.y),
      MathUtils.degToRad(values.rotation.z),
    );
  });
}
