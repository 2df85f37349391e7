// Cars shuttling along one road each: constant speed, one lane, turning back
// at the road's ends into the mirrored lane.
import { BoxGeometry, Group, Mesh, MeshPhysicalMaterial, PointLight, type Vector3 } from 'three';
import { laneWidth } from './cityConstants';
import type { Road } from './layout';

export const carColors: readonly number[] = [0xffffff, 0xff1111, 0x1111ff, 0x111111, 0xaaaaaa, 0xcccccc];

/**
 * Position vectors of every car light, by reference, in creation order (front,
 * rear, next car's front, ...). Entry i is instance i of the car-light set.
 */
export const carLightPositions: Vector3[] = [];

/** Height of the body's centre above the road surface. */
export const carHeight = 0.8;
/** Lights sit this far ahead of and behind the body's centre. */
export const carLightReach = 2.5;

export class TrafficCar {
  readonly road: Road;
  /** Distance travelled from the road's start, 0 … length. */
  position: number;
  /** Signed lane number; its sign flips at every turn. */
  lane: number;
  readonly object: Group;
  /** [front, rear]; their positions hold world coordinates. */
  readonly lights: [PointLight, PointLight];
  direction: 1 | -1;
  readonly speed: number;
  // The update touches only these: copied out of the road and the nodes so that
  // a few thousand cars per step chase few pointers.
  readonly #startX: number;
  readonly #startY: number;
  readonly #alongX: number;
  readonly #alongY: number;
  readonly #length: number;
  readonly #body: Vector3;
  readonly #front: Vector3;
  readonly #rear: Vector3;

  constructor(road: Road, s: number, k: number) {
    this.road = road;
    this.position = s;
    this.lane = k - 0.5;
    this.direction = 1;
    this.speed = 1 + road.lanes / 4 + Math.random();

    this.object = new Group();
    const color = carColors[Math.floor(carColors.length * Math.random())];
    this.object.add(
      new Mesh(new BoxGeometry(2, 1.55, 4.7), new MeshPhysicalMaterial({ color, roughness: 0.1, metalness: 0 })),
    );
    this.object.position.set(road.start.x, carHeight, road.start.y);
    this.object.rotation.y = Math.atan2(road.direction.x, road.direction.y);

    const front = new PointLight(0xffffff, 15);
    const rear = new PointLight(0xff1111, 13);
    for (const light of [front, rear]) {
      light.userData.dynamic = true;
      light.userData.flickerIntensity = 0;
      this.object.add(light);
    }
    this.lights = [front, rear];

    this.#startX = road.start.x;
    this.#startY = road.start.y;
    this.#alongX = road.direction.x;
    this.#alongY = road.direction.y;
    this.#length = road.length;
    this.#body = this.object.position;
    this.#front = front.position;
    this.#rear = rear.position;
  }

  update(dt: number): void {
    const length = this.#length;
    this.position += this.direction * dt * this.speed;
    // Overshoot stops at the end; the rest of the step is dropped.
    if (this.position > length) {
      this.position = length;
      this.direction = -1;
      this.lane = -this.lane;
    } else if (this.position < 0) {
      this.position = 0;
      this.direction = 1;
      this.lane = -this.lane;
    }

    const dx = this.#alongX;
    const dy = this.#alongY;
    const across = -laneWidth * this.lane;
    const x = this.#startX + dx * this.position + dy * across;
    const y = this.#startY + dy * this.position - dx * across;
    this.#body.set(x, carHeight, y);

    const hx = dx * carLightReach * this.direction;
    const hy = dy * carLightReach * this.direction;
    this.#front.set(x + hx, carHeight, y + hy);
    this.#rear.set(x - hx, carHeight, y - hy);
  }
}
