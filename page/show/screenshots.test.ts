import { describe, expect, it } from 'vitest';
import { Screenshots } from './screenshots';

/** A save the test settles by hand; what the readout showed when it was asked. */
function setup(readoutShown: boolean) {
  const frame = { time: 12.345 };
  const readout = { shown: readoutShown };
  const saves: Array<{ time: number; readoutShown: boolean; settle: (ok: boolean) => void }> = [];
  const save = (time: number) =>
    new Promise<void>((resolve, reject) => {
      saves.push({ time, readoutShown: readout.shown, settle: (ok) => (ok ? resolve() : reject('disk full')) });
    });
  return { frame, readout, saves, screenshots: new Screenshots(frame, readout, save) };
}

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('Screenshots', () => {
  it.each([
    { name: 'saved', ok: true },
    { name: 'refused', ok: false },
  ])('sends the time of the frame on screen, without the readout, and brings the readout back once $name', async ({ ok }) => {
    const { frame, readout, saves, screenshots } = setup(true);
    screenshots.take();
    frame.time = 13;
    screenshots.take(); // still saving: no second picture
    expect(saves.map(({ time, readoutShown }) => ({ time, readoutShown }))).toEqual([{ time: 12.345, readoutShown: false }]);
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
