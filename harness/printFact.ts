// Prints one of the show's facts (showFacts.ts) by its name, for scripts
// that are not written in TypeScript:
//   node harness/printFact.mjs FIRST_FRAME_LINE
import * as facts from './showFacts';

export function main(args: readonly string[]): void {
  const name = args[0] as keyof typeof facts;
  if (args.length !== 1 || !(name in facts)) {
    throw Object.assign(new Error(`usage: printFact.mjs ${Object.keys(facts).join('|')}`), { exitStatus: 2 });
  }
  console.log(facts[name]);
}
