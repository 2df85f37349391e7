// Cars shuttling along one road each: constant speed, one lane, turning back
// at the road's ends into the mirrored lane. The cars are one instanced mesh
// of bodies and two instances each of the car-light set; their state lives in
// typed arrays, so that a step of every car is one tight loop.
import {
  BoxGeometry,
  Color,
  InstancedBufferAttribute,
  InstancedMesh,
  Euler,
  Matrix4,
  MeshPhysicalMaterial,
  Quaternion,
  Vector3,
} from 'three';
import type { Entity } from '../playback/world';
import { laneWidth } from './cityConstants';
import type { Road } from './layout';
import { POINT_LIGHT_OBJECTS, skipObjectIds } from '../render/core/objectIds';
import type { PlacedLights } from './proxyPlacement';

export const carColors: readonly number[] = [0xffffff, 0xff1111, 0x1111ff, 0x111111, 0xaaaaaa, 0xcccccc];

/** Height of the body's centre above the road surface. */
export const carHeight = 0.8;
/** Lights sit this far ahead of and behind the body's centre. */
export const carLightReach = 2.5;
/** A car light volume's radius per unit of intensity. */
export const carLightRadiusPerIntensity = 3;
/** Each car's lights, front then rear: colour and intensity. */
export const carLights: readonly { color: number; intensity: number }[] = [
  { color: 0xffffff, intensity: 15 },
  { color: 0xff1111, intensity: 13 },
];

/** One car as plain values: its road, where it stands, how it drives, its colour (0xRRGGBB). */
export interface TrafficCar {
  road: Road;
  /** Distance travelled from the road's start, 0 … length. */
  position: number;
  /** Signed lane number; its sign flips at every turn. */
  lane: number;
  direction: 1 | -1;
  speed: number;
  color: number;
}

const FLOATS_PER_MATRIX = 16;
/** Offset of the translation in a column-major 4×4 matrix. */
const TRANSLATION = 12;
/** Per car in the road table: start x, start y, along x, along y, length. */
const ROAD_VALUES = 5;

/**
 * Creates the cars of a city one by one, drawing the random values a car
 * draws (speed, colour) and the ids of the scene objects a car once was (its
 * node, body geometry, body material, body mesh and two point lights). The
 * first car's body objects are the shared mesh of all bodies.
 */
export class TrafficBuilder {
  readonly cars: TrafficCar[] = [];
  #bodies: InstancedMesh | null = null;

  /** A car at distance s along the road in lane pair k (1 … lanes / 2), waiting at the road's start. */
  add(road: Road, s: number, k: number): TrafficCar {
    const speed = 1 + road.lanes / 4 + Math.random();
    skipObjectIds(1);
    const color = carColors[Math.floor(carColors.length * Math.random())];
    if (this.#bodies === null) this.#bodies = carBodyMesh();
    else skipObjectIds(3);
    skipObjectIds(carLights.length * POINT_LIGHT_OBJECTS);
    const car: TrafficCar = { road, position: s, lane: k - 0.5, direction: 1, speed, color };
    this.cars.push(car);
    return car;
  }

  /** The mesh of all bodies, once a car exists; its instances are written by `build`. */
  get bodies(): InstancedMesh | null {
    return this.#bodies;
  }

  /**
   * Appends each car's front and rear light, as they stand before the first
   * step, to the car-light set: at the road's start, turned along the road,
   * radius 3 × intensity.
   */
  placeLights(lights: PlacedLights): void {
    for (const car of this.cars) {
      const world = carMatrix(car.road, carWorld).elements;
      for (const { color, intensity } of carLights) {
        lights.addAt(world, carLightRadiusPerIntensity * intensity, linearColor(color), intensity, 0);
      }
    }
  }

  /** The traffic that moves the bodies and the car-light set `lights` (two instances per car, in car order). */
  build(lights: InstancedMesh): Traffic {
    return new Traffic(this.cars, this.#bodies, lights);
  }
}

/** The few colours of the cars and their lights, converted from sRGB once each rather than once per car. */
const linearColors = new Map<number, Color>();

function linearColor(hex: number): Color {
  let color = linearColors.get(hex);
  if (color === undefined) {
    color = new Color(hex);
    linearColors.set(hex, color);
  }
  return color;
}
const euler = new Euler();
const quaternion = new Quaternion();
const position = new Vector3();
const one = new Vector3(1, 1, 1);
const identity = new Matrix4();
const local = new Matrix4();
const carWorld = new Matrix4();

/**
 * A car's world matrix at its road's start, as the car's scene node had it:
 * turned about the vertical so that the body's long side runs along the road,
 * under the city group at the origin.
 */
function carMatrix(road: Road, target: Matrix4): Matrix4 {
  position.set(road.start.x, carHeight, road.start.y);
  quaternion.setFromEuler(euler.set(0, Math.atan2(road.direction.x, road.direction.y), 0));
  local.compose(position, quaternion, one);
  return target.multiplyMatrices(identity, local);
}

/** The bodies' mesh: a box 2 wide, 1.55 high, 4.7 long, roughness 0.1, its colour per instance. */
function carBodyMesh(): InstancedMesh {
  const geometry = new BoxGeometry(2, 1.55, 4.7);
  const material = new MeshPhysicalMaterial({ color: 0xffffff, roughness: 0.1, metalness: 0 });
  const mesh = new InstancedMesh(geometry, material, 0);
  mesh.userData.instanced = true;
  mesh.userData.cars = true;
  // The box's bounds do not enclose the instances.
  mesh.frustumCulled = false;
  return mesh;
}

/**
 * Every car of the city, one entity: per car its road, distance, lane,
 * direction and speed in typed arrays. A step moves each car and writes its
 * body's and its two lights' positions into their instance matrices.
 */
export class Traffic implements Entity {
  readonly count: number;
  readonly roads: readonly Road[];
  readonly colors: readonly number[];
  readonly position: Float64Array;
  readonly lane: Float64Array;
  /** +1 while driving from the road's start towards its end, −1 back. */
  readonly direction: Float64Array;
  readonly speed: Float64Array;
  /** One instance per car; null without cars. */
  readonly bodies: InstancedMesh | null;
  /** The car-light set: instance 2i is car i's front light, 2i + 1 its rear light. */
  readonly lights: InstancedMesh;
  readonly #roadValues: Float64Array;
  readonly #bodyMatrices: Float32Array;
  readonly #lightMatrices: Float32Array;

  constructor(cars: readonly TrafficCar[], bodies: InstancedMesh | null, lights: InstancedMesh) {
    const count = cars.length;
    if (lights.count !== carLights.length * count) {
      throw new Error(`car-light set has ${lights.count} instances for ${count} cars`);
    }
    this.count = count;
    this.roads = cars.map((car) => car.road);
    this.colors = cars.map((car) => car.color);
    this.position = Float64Array.from(cars, (car) => car.position);
    this.lane = Float64Array.from(cars, (car) => car.lane);
    this.direction = Float64Array.from(cars, (car) => car.direction);
    this.speed = Float64Array.from(cars, (car) => car.speed);
    this.#roadValues = new Float64Array(ROAD_VALUES * count);
    cars.forEach(({ road }, i) => {
      this.#roadValues.set([road.start.x, road.start.y, road.direction.x, road.direction.y, road.length], ROAD_VALUES * i);
    });

    this.bodies = bodies;
    this.#bodyMatrices = new Float32Array(FLOATS_PER_MATRIX * count);
    const bodyColors = new Float32Array(3 * count);
    cars.forEach((car, i) => {
      carMatrix(car.road, carWorld).toArray(this.#bodyMatrices, FLOATS_PER_MATRIX * i);
      linearColor(car.color).toArray(bodyColors, 3 * i);
    });
    if (bodies !== null) {
      bodies.instanceMatrix = new InstancedBufferAttribute(this.#bodyMatrices, FLOATS_PER_MATRIX);
      bodies.count = count;
      bodies.geometry.setAttribute('color', new InstancedBufferAttribute(bodyColors, 3));
      bodies.geometry.setAttribute('emissive', new InstancedBufferAttribute(new Float32Array(3 * count), 3));
    }
    this.lights = lights;
    this.#lightMatrices = lights.instanceMatrix.array as Float32Array;
  }

  /** Car i as it stands now. */
  car(i: number): TrafficCar {
    return {
      road: this.roads[i],
      position: this.position[i],
      lane: this.lane[i],
      direction: this.direction[i] as 1 | -1,
      speed: this.speed[i],
      color: this.colors[i],
    };
  }

  /**
   * Advances every car by dt: along its road at its speed; an overshoot stops
   * at the end, turns the car and mirrors its lane, and the rest of the step is
   * dropped. Then the body stands in its lane, the lights 2.5 ahead and behind.
   */
  update(dt: number): void {
    const positions = this.position;
    const lanes = this.lane;
    const directions = this.direction;
    const speeds = this.speed;
    const roads = this.#roadValues;
    const bodies = this.#bodyMatrices;
    const lights = this.#lightMatrices;
    for (let i = 0, r = 0, b = TRANSLATION, l = TRANSLATION; i < this.count; i++, r += ROAD_VALUES) {
      const length = roads[r + 4];
      let position = positions[i] + directions[i] * dt * speeds[i];
      if (position > length) {
        position = length;
        directions[i] = -1;
        lanes[i] = -lanes[i];
      } else if (position < 0) {
        position = 0;
        directions[i] = 1;
        lanes[i] = -lanes[i];
      }
      positions[i] = position;

      const dx = roads[r + 2];
      const dy = roads[r + 3];
      const across = -laneWidth * lanes[i];
      const x = roads[r] + dx * position + dy * across;
      const y = roads[r + 1] + dy * position - dx * across;
      bodies[b] = x;
      bodies[b + 1] = carHeight;
      bodies[b + 2] = y;
      b += FLOATS_PER_MATRIX;

      const hx = dx * carLightReach * directions[i];
      const hy = dy * carLightReach * directions[i];
      lights[l] = x + hx;
      lights[l + 1] = carHeight;
      lights[l + 2] = y + hy;
      l += FLOATS_PER_MATRIX;
      lights[l] = x - hx;
      lights[l + 1] = carHeight;
      lights[l + 2] = y - hy;
      l += FLOATS_PER_MATRIX;
    }
    if (this.bodies !== null) this.bodies.instanceMatrix.needsUpdate = true;
    this.lights.instanceMatrix.needsUpdate = true;
  }
}
