// Run inside build/bench/jsc-run (see bench/jscGenerate.ts): installs the
// page's seeded source, generates the city once and prints the time it took,
// wall clock and this thread's processor time, and the draws.
// The stub comes first: the page's modules log while they load.
import './browserGlobals';
import { SeededRandom } from '../../page/city/seededRandom';
import { CityGenerator } from '../../page/city/cityGenerator';

declare const print: (...values: unknown[]) => void;
declare const now: () => number;
declare const threadCpuNow: () => number;

const random = new SeededRandom(123, 456, 789, 101112);
random.install();
const [wall, cpu] = [now(), threadCpuNow()];
new CityGenerator().generate();
print(`generate ${(now() - wall).toFixed(1)} ms cpu ${(threadCpuNow() - cpu).toFixed(1)} ms draws ${random.draws}`);
