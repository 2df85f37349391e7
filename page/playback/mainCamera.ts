import { Matrix4, PerspectiveCamera } from 'three';
import { START_POS } from './cameraPath';

/** The viewer's camera; it also keeps the view matrix of the previously drawn frame for motion vectors. */
export class MainCamera extends PerspectiveCamera {
  /** View matrix of the previous frame; identity until the first frame has been drawn. */
  readonly previousViewMatrix = new Matrix4();

  constructor(aspect = 1) {
    super(60, aspect, 0.1, 10000);
    this.position.copy(START_POS);
  }
}
