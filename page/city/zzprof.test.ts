import { it } from 'vitest';
import { CityGenerator } from './cityGenerator';
import { SeededRandom } from './seededRandom';
it('generates', () => {
  const q = { ...console };
  console.log = console.table = console.time = console.timeEnd = () => {};
  for (let i = 0; i < 4; i++) {
    const random = new SeededRandom();
    Math.random = () => random.next();
    const t = performance.now();
    new CityGenerator().generate();
    q.log(`generate ${(performance.now() - t).toFixed(0)} ms`);
  }
}, 600_000);
