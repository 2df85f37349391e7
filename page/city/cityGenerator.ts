// Builds the whole city once: highways, layout, blocks and roads, traffic, then
// merges the placeholders into a few instanced meshes and two light sets.
import {
  BoxGeometry,
  BufferGeometry,
  Color,
  CylinderGeometry,
  Group,
  InstancedBufferAttribute,
  InstancedMesh,
  type Material,
  MeshPhysicalMaterial,
  PointLight,
  SphereGeometry,
  Vector2,
  Vector3,
} from 'three';
import { defaultInstanceAttributes } from '../render/gBuffer';
import { cityHeight, cityWidth, propSpacing } from './cityConstants';
import { buildHighway, type HighwayPath } from './highway';
import { layoutCity, Road } from './layout';
import { lightVolumeMaterial } from './lightVolumeMaterial';
import { proxyKind, type ProxyKind, type ProxyObject } from './props';
import { carLightPositions, TrafficCar } from './traffic';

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
/** A light volume's radius per unit of intensity, before its ancestors' scales. */
const staticLightRadiusPerIntensity = 4;
const carLightRadiusPerIntensity = 3;

export interface GeneratedCity {
  /** All city geometry. */
  props: Group;
  /** The static light set, then the car-light set (marked `carLights`). */
  lights: Group;
  entities: TrafficCar[];
}

export class CityGenerator {
  readonly width = cityWidth;
  readonly height = cityHeight;

  generate(): GeneratedCity {
    console.time('generate');
    const props = new Group();
    const lights = new Group();
    const entities: TrafficCar[] = [];
    // Entry i must stay instance i of this city's car-light set.
    carLightPositions.length = 0;

    const paths: HighwayPath[] = [];
    for (const [direction, bridgeHeight] of highways) {
      const { obj, path } = buildHighway(this.width, this.height, direction);
      obj.position.y = bridgeHeight;
      for (const point of path.points) point.y = bridgeHeight;
      props.add(obj);
      paths.push(path);
    }

    const layout = layoutCity(this.width, this.height, paths);
    for (const entry of layout) props.add(entry.toObject3D());

    const dynamicLights: PointLight[] = [];
    for (const road of layout) {
      if (!(road instanceof Road)) continue;
      for (let k = 1; k <= road.lanes / 2; k++) {
        for (let s = 0; s < road.length; s += propSpacing) {
          if (Math.random() > carChance) continue;
          const car = new TrafficCar(road, s, k);
          entities.push(car);
          props.add(car.object);
          for (const light of car.lights) {
            light.scale.setScalar(carLightRadiusPerIntensity * light.intensity);
            light.updateMatrixWorld();
            dynamicLights.push(light);
            carLightPositions.push(light.position);
          }
        }
      }
    }

    const byKind: Record<ProxyKind, ProxyObject[]> = { box: [], sphere: [], cylinder: [] };
    const proxies: ProxyObject[] = [];
    const staticLights: PointLight[] = [];
    props.updateMatrixWorld(true);
    props.traverse((node) => {
      const kind = proxyKind(node);
      if (kind !== null) {
        byKind[kind].push(node as ProxyObject);
        proxies.push(node as ProxyObject);
      } else if (node instanceof PointLight && node.userData.dynamic !== true) {
        node.scale.setScalar(staticLightRadiusPerIntensity * node.intensity);
        node.updateMatrixWorld();
        staticLights.push(node);
      }
    });
    for (const proxy of proxies) proxy.removeFromParent();

    console.table({
      boxes: byKind.box.length,
      spheres: byKind.sphere.length,
      cylinders: byKind.cylinder.length,
      lights: staticLights.length,
      dynamicLights: dynamicLights.length,
      entities: entities.length,
    });

    const boxesByMaterial = new Map<string, ProxyObject[]>();
    for (const box of byKind.box) {
      const name = box.material.customShader?.name ?? 'default';
      const group = boxesByMaterial.get(name);
      if (group === undefined) boxesByMaterial.set(name, [box]);
      else group.push(box);
    }
    const unitBox = new BoxGeometry(1, 1, 1);
    for (const [name, group] of boxesByMaterial) {
      console.log(name, group.length);
      if (group.length > 0) props.add(this.buildInstanced(unitBox, group));
    }
    if (byKind.sphere.length > 0) props.add(this.buildInstanced(new SphereGeometry(1, 16, 8), byKind.sphere));
    if (byKind.cylinder.length > 0) {
      props.add(this.buildInstanced(new CylinderGeometry(1, 1, 1, 16), byKind.cylinder));
    }

    lights.position.copy(props.position);
    lights.add(this.buildInstancedLights(staticLights));
    const carLights = this.buildInstancedLights(dynamicLights);
    carLights.userData.carLights = true;
    lights.add(carLights);

    console.timeEnd('generate');
    return { props, lights, entities };
  }

  /**
   * One instanced mesh for proxies that share a surface material, their world
   * matrices current. Instance data is a copy: later changes to a proxy do not show.
   */
  buildInstanced(baseGeometry: BufferGeometry, proxies: readonly ProxyObject[]): InstancedMesh {
    const geometry = new BufferGeometry();
    geometry.setIndex(baseGeometry.index);
    geometry.setAttribute('position', baseGeometry.getAttribute('position'));
    geometry.setAttribute('normal', baseGeometry.getAttribute('normal'));

    const customShader = proxies[0].material.customShader;
    const declared = customShader?.instanceAttributes ?? [];
    const attributes = declared.length > 0 ? declared : defaultInstanceAttributes;
    console.log(attributes);

    const count = proxies.length;
    const matrices = new Float32Array(16 * count);
    const arrays = attributes.map(({ size }) => new Float32Array(size * count));
    proxies.forEach((proxy, i) => {
      proxy.matrixWorld.toArray(matrices, 16 * i);
      const record = proxy.material as unknown as Record<string, unknown>;
      attributes.forEach(({ name, size }, a) => {
        const value = record[name];
        if (typeof value === 'number') arrays[a][size * i] = value;
        else if (value instanceof Color) value.toArray(arrays[a], size * i);
      });
    });
    attributes.forEach(({ name, size }, a) => {
      geometry.setAttribute(name, new InstancedBufferAttribute(arrays[a], size));
    });

    const material = customShader ?? new MeshPhysicalMaterial({ color: 0xffffff, roughness: 1, metalness: 0 });
    return instancedMesh(geometry, material, matrices);
  }

  /** One light-volume sphere per light, its world matrix scaling the sphere to the light's reach. */
  buildInstancedLights(lights: readonly PointLight[]): InstancedMesh {
    const sphere = coveringSphere(lightVolumeSegments, lightVolumeSegments / 2);
    const geometry = new BufferGeometry();
    geometry.setIndex(sphere.index);
    geometry.setAttribute('position', sphere.getAttribute('position'));

    const count = lights.length;
    const matrices = new Float32Array(16 * count);
    const colors = new Float32Array(3 * count);
    const intensities = new Float32Array(count);
    const flickers = new Float32Array(count);
    lights.forEach((light, i) => {
      light.matrixWorld.toArray(matrices, 16 * i);
      light.color.toArray(colors, 3 * i);
      intensities[i] = light.intensity;
      const flickerIntensity: unknown = light.userData.flickerIntensity;
      flickers[i] = typeof flickerIntensity === 'number' ? flickerIntensity : 0;
    });
    geometry.setAttribute('color', new InstancedBufferAttribute(colors, 3));
    geometry.setAttribute('intensity', new InstancedBufferAttribute(intensities, 1));
    geometry.setAttribute('flickerIntensity', new InstancedBufferAttribute(flickers, 1));

    return instancedMesh(geometry, lightVolumeMaterial, matrices);
  }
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
  const mesh = new InstancedMesh(geometry, material, matrices.length / 16);
  mesh.instanceMatrix = new InstancedBufferAttribute(matrices, 16);
  mesh.userData.instanced = true;
  // The base geometry's bounds do not enclose the instances.
  mesh.frustumCulled = false;
  return mesh;
}
