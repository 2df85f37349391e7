import { describe, expect, it } from 'vitest';
import { TriangleBudget } from './triangleBudget';

/** The draws after which a budget of `triangles` waits, given the running count after each draw. */
function waitsAfter(triangles: number, start: number, counts: number[]): number[] {
  const budget = new TriangleBudget(triangles);
  budget.start(start);
  return counts.flatMap((issued, draw) => (budget.spend(issued) ? [draw] : []));
}

describe('TriangleBudget', () => {
  it.each([
    { case: 'small draws add up until they reach the budget', start: 0, counts: [300, 600, 1000, 1300, 2000], waits: [2, 4] },
    { case: 'a draw that reaches it exactly waits', start: 0, counts: [1000], waits: [0] },
    { case: 'one short of it does not', start: 0, counts: [999], waits: [] },
    { case: 'a draw larger than the budget waits once', start: 0, counts: [200, 5200, 5300], waits: [1] },
    { case: 'the count runs on from an earlier figure', start: 50_000, counts: [50_500, 51_000, 51_100], waits: [1] },
    { case: 'draws of no triangles never wait', start: 0, counts: [0, 0, 0], waits: [] },
  ])('$case', ({ start, counts, waits }) => {
    expect(waitsAfter(1000, start, counts)).toEqual(waits);
  });

  it('counts from the start it is given each time', () => {
    const budget = new TriangleBudget(1000);
    budget.start(0);
    expect(budget.spend(900)).toBe(false);
    budget.start(0);
    expect(budget.spend(900)).toBe(false);
    expect(budget.spend(1000)).toBe(true);
  });
});
