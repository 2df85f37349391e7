// Builds the whole city once: highways, layout, blocks and roads, traffic, then
// merges the placeholders into a few instanced meshes and two light sets.
import {
  BoxGeometry,
  BufferGeometry,
  CylinderGeometry,
  Group,
  InstancedBufferAttribute,
  InstancedMesh,
  type Material,
  MeshPhysicalMaterial,
  type Mesh,
  type Object3D,
  SphereGeometry,
  Vector2,
  Vector3,
} from 'three';
import { cityHeight, cityWidth, propSpacing } from './cityConstants';
import { buildHighway, type HighwayPath } from './highway';
import { layoutCity, type LayoutEntry, Road } from './layout';
import { lightVolumeMaterial } from '../render/lights/lightVolumeMaterial';
import { isBareLampRoot } from './lampRoot';
import type { PropGroup } from './props';
import { PlacedLights, ProxyPlacement, type PlacedProxies } from './proxyPlacement';
import { type Traffic, TrafficBuilder } from './traffic';

export * from './cityConstants';

/** Highways in build order: base direction and deck height. */
const highways: readonly [Vector2, number][] = [
  [new Vector2(1, 0), 8],
  [new Vector2(0, 1), 16],
];

/**
 * Segments around the light-volume sphere (half as many from pole to pole).
 * The volume only has to cover the light's reach; fewer vertices keep the
 * tens of thousands of instances cheap.
 */
const lightVolumeSegments = 16;
/** Chance of a car in each spawn slot. */
const carChance = 0.2;

export interface GeneratedCity {
  /** All city geometry, the cars' bodies (one instanced mesh marked `cars`) included. */
  props: Group;
  /** The static light set, then the car-light set (marked `carLights`). */
  lights: Group;
  /** The one moving entity: every car, which moves the bodies and the car-light set. */
  entities: Traffic[];
}

export class CityGenerator {
  readonly width = cityWidth;
  readonly height = cityHeight;

  generate(): GeneratedCity {
    console.time('generate');
    const props = new Group();
    const lights = new Group();

    const placement = new ProxyPlacement();
    const layout = this.placeHighwaysAndLayout(props, placement);
    // Highways, roads and blocks never move, unlike the cars.
    const staticNodes: Object3D[] = [...props.children];

    const traffic = spawnTraffic(layout);
    const carLightSet = new PlacedLights();
    traffic.placeLights(carLightSet);
    // The bodies stand where the cars stood in the scene, before the instanced props.
    if (traffic.bodies !== null) props.add(traffic.bodies);

    // The city's root as updateMatrixWorld(true) leaves it, then the placed nodes, fixed.
    props.updateMatrix();
    props.matrixWorld.copy(props.matrix);
    props.matrixWorldNeedsUpdate = false;
    // Groups of empty lamp roots draw nothing: the renderer need not walk them.
    for (const node of staticNodes) node.visible = settle(node);
    if (traffic.bodies !== null) settle(traffic.bodies);
    logCounts(placement, carLightSet, traffic);

    const meshes = this.buildPropMeshes(placement);
    // The props never move: the geometry pass draws only the instances in view.
    for (const mesh of meshes) {
      mesh.userData.staticInstances = true;
      props.add(mesh);
    }

    lights.position.copy(props.position);
    lights.add(this.buildInstancedLights(placement.lights));
    const carLights = this.buildInstancedLights(carLightSet);
    carLights.userData.carLights = true;
    lights.add(carLights);
    const entities = [traffic.build(carLights)];

    // The instanced props and lights stand at the origin; the cars move by their instance matrices.
    for (const node of [...meshes, ...lights.children]) fixMatrices(node);

    console.timeEnd('generate');
    return { props, lights, entities };
  }

  /**
   * The highways at their deck heights, then the layout's roads and blocks,
   * each added to `props`. Each group's proxies go into instance data as soon
   * as the group stands where it stays, so that the proxies are dropped young.
   */
  private placeHighwaysAndLayout(props: Group, placement: ProxyPlacement): LayoutEntry[] {
    const addPlaced = (group: PropGroup): void => {
      props.add(group);
      group.updateWorldMatrix(true, false);
      placement.placeGroup(group);
    };

    const paths: HighwayPath[] = [];
    for (const [direction, bridgeHeight] of highways) {
      const { obj, path } = buildHighway(this.width, this.height, direction);
      obj.position.y = bridgeHeight;
      for (const point of path.points) point.y = bridgeHeight;
      addPlaced(obj);
      paths.push(path);
    }

    const layout = layoutCity(this.width, this.height, paths);
    for (const entry of layout) addPlaced(entry.toObject3D());
    return layout;
  }

  /** One instanced mesh per box material with instances, then the spheres and the cylinders. */
  private buildPropMeshes(placement: ProxyPlacement): InstancedMesh[] {
    const meshes: InstancedMesh[] = [];
    const unitBox = new BoxGeometry(1, 1, 1);
    for (const [name, group] of placement.boxes) {
      console.log(name, group.count);
      if (group.count > 0) meshes.push(this.buildInstanced(unitBox, group));
    }
    if (placement.spheres !== null) {
      const spheres = this.buildInstanced(new SphereGeometry(1, 16, 8), placement.spheres);
      spheres.userData.standInShape = 'sphere';
      meshes.push(spheres);
    }
    if (placement.cylinders !== null) {
      const cylinders = this.buildInstanced(new CylinderGeometry(1, 1, 1, 16), placement.cylinders);
      cylinders.userData.standInShape = 'cylinder';
      meshes.push(cylinders);
    }
    return meshes;
  }

  /**
   * One instanced mesh for proxies that share a surface material. Instance data
   * is a copy: later changes to a proxy's record do not show.
   */
  buildInstanced(baseGeometry: BufferGeometry, proxies: PlacedProxies): InstancedMesh {
    const geometry = new BufferGeometry();
    geometry.setIndex(baseGeometry.index);
    geometry.setAttribute('position', baseGeometry.getAttribute('position'));
    geometry.setAttribute('normal', baseGeometry.getAttribute('normal'));

    const { customShader, attributes } = proxies;
    console.log(attributes);
    attributes.forEach(({ name, size }, a) => {
      geometry.setAttribute(name, new InstancedBufferAttribute(proxies.attributeArray(a), size));
    });

    const material = customShader ?? new MeshPhysicalMaterial({ color: 0xffffff, roughness: 1, metalness: 0 });
    return instancedMesh(geometry, material, proxies.matrixArray());
  }

  /** One light-volume sphere per light, its world matrix scaling the sphere to the light's reach. */
  buildInstancedLights(lights: PlacedLights): InstancedMesh {
    const sphere = coveringSphere(lightVolumeSegments, lightVolumeSegments / 2);
    const geometry = new BufferGeometry();
    geometry.setIndex(sphere.index);
    geometry.setAttribute('position', sphere.getAttribute('position'));
    geometry.setAttribute('color', new InstancedBufferAttribute(lights.colorArray(), 3));
    geometry.setAttribute('intensity', new InstancedBufferAttribute(lights.intensityArray(), 1));
    geometry.setAttribute('flickerIntensity', new InstancedBufferAttribute(lights.flickerArray(), 1));
    return instancedMesh(geometry, lightVolumeMaterial, lights.matrixArray());
  }
}

/** Cars on every road, lane pair by lane pair, with one chance in each spawn slot along it. */
function spawnTraffic(layout: readonly LayoutEntry[]): TrafficBuilder {
  const traffic = new TrafficBuilder();
  for (const road of layout) {
    if (!(road instanceof Road)) continue;
    for (let lanePair = 1; lanePair <= road.lanes / 2; lanePair++) {
      for (let along = 0; along < road.length; along += propSpacing) {
        if (Math.random() > carChance) continue;
        traffic.add(road, along, lanePair);
      }
    }
  }
  return traffic;
}

function logCounts(placement: ProxyPlacement, carLightSet: PlacedLights, traffic: TrafficBuilder): void {
  console.table({
    boxes: placement.boxCount,
    spheres: placement.spheres?.count ?? 0,
    cylinders: placement.cylinders?.count ?? 0,
    lights: placement.lights.count,
    dynamicLights: carLightSet.count,
    entities: traffic.cars.length,
  });
}

/** A node placed for good: the per-frame matrix update leaves it alone. */
function fixMatrices(node: Object3D): void {
  node.matrixAutoUpdate = false;
  node.matrixWorldAutoUpdate = false;
}

/**
 * Brings the world matrices of a node under the city's root and of its
 * descendants up to date, as the root's updateMatrixWorld(true) does, and
 * places them for good. A bare lamp root makes its matrices from its
 * transform when first read: it is only fixed, without a call into it.
 * Returns whether a mesh is among the nodes.
 */
function settle(node: Object3D): boolean {
  if (!isBareLampRoot(node)) {
    if (node.matrixAutoUpdate) node.updateMatrix();
    if (node.matrixWorldAutoUpdate) node.matrixWorld.multiplyMatrices(node.parent!.matrixWorld, node.matrix);
    node.matrixWorldNeedsUpdate = false;
  }
  fixMatrices(node);
  let drawsSomething = (node as Mesh).isMesh === true;
  const children = node.children;
  for (let i = 0; i < children.length; i++) if (settle(children[i])) drawsSomething = true;
  return drawsSomething;
}

/**
 * A polyhedral sphere that contains the unit sphere: the inscribed UV sphere
 * grown until its nearest face plane is 1 from the centre, so that a light's
 * volume shades every pixel within the light's reach.
 */
export function coveringSphere(widthSegments: number, heightSegments: number): BufferGeometry {
  const sphere = new SphereGeometry(1, widthSegments, heightSegments);
  const position = sphere.getAttribute('position');
  const index = sphere.index!;
  const [a, b, c] = [new Vector3(), new Vector3(), new Vector3()];
  const normal = new Vector3();
  let nearest = Infinity;
  for (let i = 0; i < index.count; i += 3) {
    a.fromBufferAttribute(position, index.getX(i));
    b.fromBufferAttribute(position, index.getX(i + 1));
    c.fromBufferAttribute(position, index.getX(i + 2));
    normal.subVectors(c, b).cross(a.clone().sub(b));
    if (normal.lengthSq() === 0) continue;
    nearest = Math.min(nearest, Math.abs(normal.normalize().dot(a)));
  }
  return sphere.scale(1 / nearest, 1 / nearest, 1 / nearest);
}

/** An instanced mesh over the given column-major instance matrices, never culled. */
function instancedMesh(geometry: BufferGeometry, material: Material, matrices: Float32Array): InstancedMesh {
  // Made empty, so that it does not fill an identity array only to drop it.
  const mesh = new InstancedMesh(geometry, material, 0);
  mesh.instanceMatrix = new InstancedBufferAttribute(matrices, 16);
  mesh.count = matrices.length / 16;
  mesh.userData.instanced = true;
  // The base geometry's bounds do not enclose the instances.
  mesh.frustumCulled = false;
  return mesh;
}
