// The frame work of frameWork/scenario.ts in a browser's engine: the page
// builds the city, then `runFrames(n)` times n frames, the poses in turn, by
// the page's clock.
import { LightTiles } from '../../../page/render/lights/lightTiles';
import { frameWork, moveLights, WIDTH, HEIGHT } from '../scenario';

/** What the runner reads from the page. */
export interface FrameWorkWindow {
  frameWorkReady: boolean;
  /** Per frame, milliseconds of the light tile lists and of the instance visibility. */
  runFrames(frames: number): { tiles: number[]; visibility: number[] };
}

const { visibilities, lightSets, poses } = frameWork();
const lightTiles = new LightTiles(WIDTH, HEIGHT);
const page = window as unknown as FrameWorkWindow;
page.runFrames = (frames) => {
  const tiles: number[] = [];
  const visibility: number[] = [];
  for (let frame = 0; frame < frames; frame++) {
    const pose = poses[frame % poses.length];
    moveLights(lightSets, pose);
    let start = performance.now();
    lightTiles.build(lightSets, pose.camera, pose.culling);
    tiles.push(performance.now() - start);
    start = performance.now();
    for (const instances of visibilities) instances.update(pose.culling, pose.view);
    visibility.push(performance.now() - start);
  }
  return { tiles, visibility };
};
page.frameWorkReady = true;
