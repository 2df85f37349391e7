import { describe, expect, it } from 'vitest';
import { readoutText } from './frameReadout';

describe('readoutText', () => {
  it.each([
    { times: [], text: '– fps · – ms · 1280 × 720' },
    { times: [100], text: '– fps · – ms · 1280 × 720' },
    // Four intervals over 1.6 s: 2.5 per second; the last one 700 ms.
    { times: [0, 300, 600, 900, 1600], text: '2.5 fps · 700 ms · 1280 × 720' },
    { times: [0, 16.6, 33.3], text: '60.1 fps · 17 ms · 1280 × 720' },
  ])('$text', ({ times, text }) => {
    expect(readoutText(times, 1280, 720)).toBe(text);
  });
});
