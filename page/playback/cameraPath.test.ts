import { PerspectiveCamera, Vector3 } from 'three';
import { describe, expect, it } from 'vitest';
import { buildScalarTrack, buildVectorTrack } from './keyframeTrack';
import {
  CAMERA_PATH,
  END_POS,
  END_TARGET,
  START_POS,
  START_TARGET,
  applyCameraPath,
  cameraPathKeys,
  cameraPoseText,
  sampleScalarTrack,
} from './cameraPath';

const positionTrack = buildVectorTrack(cameraPathKeys('position'));
const targetTrack = buildVectorTrack(cameraPathKeys('target'));

/** Where the camera looks along its −Z axis, as a unit vector. */
const viewDirection = (camera: PerspectiveCamera) => camera.getWorldDirection(new Vector3());

describe('camera path', () => {
  it('has 20 rows in ascending time with keys where the table has values', () => {
    expect(CAMERA_PATH).toHaveLength(20);
    expect(CAMERA_PATH.every((row, i) => i === 0 || row.time > CAMERA_PATH[i - 1].time)).toBe(true);
    expect(cameraPathKeys('focus').map((key) => key.value)).toEqual([100, 50, 200, 300]);
    expect(cameraPathKeys('maxBlur')).toEqual([{ time: 0, value: 0.007 }]);
    expect(cameraPathKeys('bgFlicker').map((key) => key.time)).toEqual([
      CAMERA_PATH[2].time,
      CAMERA_PATH[4].time,
      CAMERA_PATH[5].time,
      CAMERA_PATH[18].time,
      60,
    ]);
  });

  it.each([
    { time: 0, position: START_POS, target: START_TARGET },
    { time: 0.5, position: START_POS, target: START_TARGET },
    { time: 3, position: new Vector3(37.1698, 15.6935, 1000.347), target: new Vector3(82.8825, 0, 996.3495) },
    { time: 30, position: new Vector3(993.668, 7.2212, 1054.0323), target: new Vector3(1004.3397, 0, 1091.6461) },
    { time: 60, position: END_POS, target: END_TARGET },
  ])('at $time s places the camera on the path', ({ time, position, target }) => {
    const camera = new PerspectiveCamera();
    applyCameraPath(positionTrack, targetTrack, camera, time);
    expect(camera.position.distanceTo(position)).toBeLessThan(2e-3);
    const towardsTarget = target.clone().sub(position).normalize();
    expect(viewDirection(camera).distanceTo(towardsTarget)).toBeLessThan(1e-5);
    // World +Y is up: the camera's right axis stays horizontal.
    expect(new Vector3(1, 0, 0).applyQuaternion(camera.quaternion).y).toBeCloseTo(0, 9);
  });

  it('holds the end pose after the run', () => {
    expect(positionTrack.getValuesAt(75)).toEqual({ x: END_POS.x, y: END_POS.y, z: END_POS.z });
    expect(targetTrack.getValuesAt(75)).toEqual({ x: END_TARGET.x, y: END_TARGET.y, z: END_TARGET.z });
  });

  it.each([
    ['focus', 0, 100],
    ['focus', 17.477480916, 79.8828125],
    ['focus', CAMERA_PATH[13].time, 50],
    ['focus', 60, 300],
    ['maxBlur', 0, 0.007],
    ['maxBlur', 33, 0.007],
    ['maxBlur', 60, 0.007],
    ['bgFlicker', 0, 0xd0ffff],
    ['bgFlicker', 6, 0xd0ffff],
    ['bgFlicker', 10, 14684304.86],
    ['bgFlicker', 60, 0x2fffff],
  ] as const)('%s at %f s is %f', (column, time, value) => {
    expect(sampleScalarTrack(buildScalarTrack(cameraPathKeys(column)), time)).toBeCloseTo(value, 2);
  });

  it('flickers the background through valid colours, 0xE01090 at 10 s', () => {
    const track = buildScalarTrack(cameraPathKeys('bgFlicker'));
    expect(Math.trunc(track.getValuesAt(10).v)).toBe(0xe01090);
    for (let t = 0; t <= 60; t += 0.01) {
      const v = track.getValuesAt(t).v;
      expect(v).toBeGreaterThan(204_000);
      expect(v).toBeLessThan(15_819_000);
    }
  });
});

describe('cameraPoseText', () => {
  it('writes one table row with shortest round-trip numbers', () => {
    expect(cameraPoseText(60, START_POS, START_TARGET)).toBe(
      [
        '{',
        'time: 60,',
        'position: v3([-4.2291953498318975,15.693451467364195,999.9921482234816,]),',
        'target: v3([41.59026726386266,-2.7038816825696058e-14,996.9170208916597,]) ',
        '}',
      ].join('\n'),
    );
  });
});
