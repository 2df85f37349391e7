import { describe, expect, it } from 'vitest';
import { Screenshots } from './screenshots';

/** A save the test settles by hand; what the readout showed when it was asked. */
function setup(readoutShown: boolean) {
  const frame = { time: 12.345 };
  const readout = { shown: readoutShown };
  let redrawn = 0;
  const saves: Array<{ time: number; readoutShown: boolean; redrawn: number; settle: (ok: boolean) => void }> = [];
  const save = (time: number) =>
    new Promise<void>((resolve, reject) => {
      saves.push({ time, readoutShown: readout.shown, redrawn, settle: (ok) => (ok ? resolve() : reject('disk full')) });
    });
  return { frame, readout, saves, screenshots: new Screenshots(frame, readout, () => redrawn++, save) };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('Screenshots', () => {
  it.each([
    { name: 'saved', ok: true },
    { name: 'refused', ok: false },
  ])('redraws the frame on screen and sends its time, without the readout, which comes back once $name', async ({ ok }) => {
    const { frame, readout, saves, screenshots } = setup(true);
    screenshots.take();
    frame.time = 13;
    screenshots.take(); // still saving: no second picture
    expect(saves.map(({ time, readoutShown, redrawn }) => ({ time, readoutShown, redrawn }))).toEqual([
      { time: 12.345, readoutShown: false, redrawn: 1 },
    ]);
    expect(readout.shown).toBe(false);
    saves[0].settle(ok);
    await settled();
    expect(readout.shown).toBe(true);
    screenshots.take();
    expect(saves.map(({ time }) => time)).toEqual([12.345, 13]);
  });

  it('leaves a hidden readout hidden', async () => {
    const { readout, saves, screenshots } = setup(false);
    screenshots.take();
    saves[0].settle(true);
    await settled();
    expect(readout.shown).toBe(false);
  });
});
