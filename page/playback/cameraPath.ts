import { Vector3, type Camera } from 'three';
import type { KeyframeTrack, TimedValue } from './keyframeTrack';

// The flight: 20 camera keys over the 60 s run, each with a position and a
// look-at target, some with the depth-of-field focus and blur limit and the
// text layer's background colour.

export const START_POS = new Vector3(-4.2291953498318975, 15.693451467364195, 999.9921482234816);
export const START_TARGET = new Vector3(41.59026726386266, -2.7038816825696058e-14, 996.9170208916597);
export const END_POS = new Vector3(1801.0725393479772, 119.67075543376373, 1933.0851800347223);
export const END_TARGET = new Vector3(1356.0005624752432, 2.4710008481333807e-15, 1449.0055864399815);

export interface CameraPathRow {
  time: number;
  position: Vector3;
  target: Vector3;
  /** Distance of the sharp plane, world units. */
  focus?: number;
  /** Blur limit of the depth of field. */
  maxBlur?: number;
  /** Background colour of the text layer, 0xRRGGBB. */
  bgFlicker?: number;
}

const v3 = (values: [number, number, number]): Vector3 => new Vector3(...values);

// Rows of the form produced by the "c" key (see cameraPoseText).
export const CAMERA_PATH: readonly CameraPathRow[] = [
  { time: 0, position: START_POS, target: START_TARGET, focus: 100, maxBlur: 0.007 },
  { time: 1, position: START_POS, target: START_TARGET },
  { time: 6.398037077, position: v3([192.8745, 15.6935, 1001.6814]), target: v3([238.1861, -2.7398e-14, 994.2152]), bgFlicker: 0xd0ffff },
  { time: 11.043620502, position: v3([369.7641, 22.9437, 958.723]), target: v3([404.2878, -2.8108e-14, 985.0191]) },
  { time: 13.039258451, position: v3([437.965, 17.226, 1000.4088]), target: v3([445.1988, -2.7329e-14, 1043.7523]), bgFlicker: 0xf0ffff },
  { time: 15.950926936, position: v3([488.1765, 18.4883, 1123.296]), target: v3([529.7985, -2.7419e-14, 1110.906]), bgFlicker: 0x90ffff },
  { time: 17, position: v3([573.5313, 58.7207, 1146.033]), target: v3([585.108, -2.7743e-14, 1111.2181]) },
  { time: 20.236641221, position: v3([775.8892, 14.808, 1047.8017]), target: v3([679.9683, -2.8168e-14, 1082.835]) },
  { time: 23.377317339, position: v3([899.9072, 129.7118, 954.9902]), target: v3([784.0447, -2.8344e-14, 1045.578]) },
  { time: 25.293347874, position: v3([917.3833, 85.2595, 934.0851]), target: v3([949.2265, -2.8535e-14, 1017.7025]) },
  { time: 27.947655398, position: v3([958.4777, 13.1715, 1026.5921]), target: v3([991.4617, -2.8503e-14, 1071.5052]) },
  { time: 29.947655398, position: v3([993.1019, 7.3168, 1053.5882]), target: v3([1004.1327, -2.8503e-14, 1091.3199]) },
  { time: 32.969792803, position: v3([1010.2157, 6.7488, 1139.8594]), target: v3([1005.9383, -2.85e-14, 1161.3926]) },
  { time: 34.95496183206107, position: v3([987.9423, 2.0353, 1244.7165]), target: v3([998.6246, -2.8494e-14, 1261.2269]), focus: 50 },
  { time: 36.087568157, position: v3([1009.7818, 7.0107, 1318.5378]), target: v3([1028.6598, -2.8557e-14, 1314.3103]) },
  { time: 37.480152672, position: v3([1056.0156, 4.9956, 1307.7354]), target: v3([1069.1458, -2.8523e-14, 1318.9571]) },
  { time: 40.103598691, position: v3([1085.8846, 9.8408, 1333.7702]), target: v3([1111.3459, -2.8524e-14, 1310.0309]) },
  { time: 41.099236641, position: v3([1116.4211, 18.14, 1333.9752]), target: v3([1127.2152, -2.8494e-14, 1306.9052]) },
  { time: 44.86586695747001, position: v3([1201.0085, 89.4541, 1151.129]), target: v3([1199.8499, -2.8396e-14, 1146.7871]), focus: 200, bgFlicker: 0x1fffff },
  { time: 60, position: END_POS, target: END_TARGET, focus: 300, bgFlicker: 0x2fffff },
];

export type VectorColumn = 'position' | 'target';
export type ScalarColumn = 'focus' | 'maxBlur' | 'bgFlicker';

/** The (time, value) pairs of the rows that have a value in `column`, in table order. */
export function cameraPathKeys(column: VectorColumn): TimedValue<Vector3>[];
export function cameraPathKeys(column: ScalarColumn): TimedValue<number>[];
export function cameraPathKeys(column: VectorColumn | ScalarColumn): TimedValue<Vector3 | number>[] {
  const keys: TimedValue<Vector3 | number>[] = [];
  for (const row of CAMERA_PATH) {
    const value = row[column];
    if (value !== undefined) keys.push({ time: row.time, value });
  }
  return keys;
}

/** Places the camera on the path at playback time `time`, looking at the target with +Y up. */
export function applyCameraPath(positionTrack: KeyframeTrack, targetTrack: KeyframeTrack, camera: Camera, time: number): void {
  const position = positionTrack.getValuesAt(time);
  const target = targetTrack.getValuesAt(time);
  camera.position.set(position.x, position.y, position.z);
  camera.lookAt(target.x, target.y, target.z);
}

/** Channel `v` of a scalar track at playback time `time`. */
export function sampleScalarTrack(track: KeyframeTrack, time: number): number {
  return track.getValuesAt(time).v;
}

/** The "c" key's text: one row of the table above, numbers in shortest round-trip form. */
export function cameraPoseText(time: number, position: Vector3, target: Vector3): string {
  return [
    '{',
    `time: ${time},`,
    `position: v3([${position.x},${position.y},${position.z},]),`,
    `target: v3([${target.x},${target.y},${target.z},]) `,
    '}',
  ].join('\n');
}
