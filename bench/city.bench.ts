// City benchmarks in Node: one generation of the show's city, and one world
// update (every car plus the car-light instances) on that city.
//   npx vitest bench --run bench/city.bench.ts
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

describe('city', () => {
  bench(
    'CityGenerator.generate()',
    () => {
      quiet(() => new CityGenerator().generate());
    },
    { setup: seed, iterations: 3, time: 0, warmupIterations: 1, warmupTime: 0 },
  );

  seed();
  const world = quiet(() => {
    const created = new World({} as WebGLRenderer, new MainCamera(16 / 9), {} as ISheet, new LoadingManager(), cityWorldLinks);
    populateWorld(created);
    return created;
  });

  bench(`World.update(0.05) with ${world.entities.length} cars`, () => world.update(0.05), {
    time: 2000,
    warmupTime: 500,
  });
});
