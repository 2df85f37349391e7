// City benchmarks in Node: one generation of the show's city, and on that city
// one world update (every car plus the car-light instances) and the scene walk
// the renderer makes before every draw (the matrix update if the scene asks
// for it, then every visible node).
//   npx vitest bench --run --project unit bench/city.bench.ts
// Each benchmark also prints the median of its runs ("median <name>: … ms").
import { LoadingManager, type WebGLRenderer } from 'three';
import type { ISheet } from '@theatre/core';
import { bench, describe } from 'vitest';
import { CityGenerator } from '../page/city/cityGenerator';
import { cityWorldLinks, populateWorld } from '../page/city/populateWorld';
import { SeededRandom } from '../page/city/seededRandom';
import { MainCamera } from '../page/playback/mainCamera';
import { World } from '../page/playback/world';

const quiet = <T>(run: () => T): T => {
  const { log, table, time, timeEnd, warn } = console;
  console.log = console.table = console.time = console.timeEnd = console.warn = () => {};
  try {
    return run();
  } finally {
    Object.assign(console, { log, table, time, timeEnd, warn });
  }
};

function seed(): void {
  const random = new SeededRandom();
  Math.random = () => random.next();
}

/** Times each call of `run` and prints the median once the benchmark has run. */
function timed(name: string, run: () => void): [() => void, { teardown: (task: unknown, mode: string) => void }] {
  const times: number[] = [];
  const measured = (): void => {
    const start = performance.now();
    run();
    times.push(performance.now() - start);
  };
  const teardown = (_: unknown, mode: string): void => {
    if (mode !== 'run') {
      times.length = 0;
      return;
    }
    const sorted = [...times].sort((a, b) => a - b);
    const middle = sorted.length / 2;
    const median = sorted.length % 2 === 1 ? sorted[Math.floor(middle)] : (sorted[middle - 1] + sorted[middle]) / 2;
    console.log(`median ${name}: ${median.toPrecision(4)} ms over ${times.length} runs`);
    times.length = 0;
  };
  return [measured, { teardown }];
}

describe('city', () => {
  // Every run generates the show's city from the seed.
  const [generate, generateHooks] = timed('generate', () => {
    seed();
    quiet(() => new CityGenerator().generate());
  });
  bench('CityGenerator.generate()', generate, {
    iterations: 7,
    time: 0,
    warmupIterations: 1,
    warmupTime: 0,
    ...generateHooks,
  });

  seed();
  const world = quiet(() => {
    const created = new World({} as WebGLRenderer, new MainCamera(16 / 9), {} as ISheet, new LoadingManager(), cityWorldLinks);
    populateWorld(created);
    return created;
  });

  const [update, updateHooks] = timed('world update', () => world.update(0.05));
  bench(`World.update(0.05) with ${world.entities.length} cars`, update, {
    time: 2000,
    warmupTime: 500,
    ...updateHooks,
  });

  let drawn = 0;
  const [frame, frameHooks] = timed('scene walk', () => {
    const scene = world.scene;
    if (scene.matrixWorldAutoUpdate) scene.updateMatrixWorld();
    scene.traverseVisible((node) => void ((node as { isMesh?: boolean }).isMesh === true && drawn++));
  });
  bench("one frame of the renderer's scene walk", frame, { time: 2000, warmupTime: 500, ...frameHooks });
});
