import { afterEach, describe, expect, it, vi } from 'vitest';
import { loadMusicBuffer } from './webAudioMusic';

afterEach(() => vi.unstubAllGlobals());

/** fetch answering from a list, one answer per call: a status, or an error to throw. */
function stubFetch(answers: Array<number | Error>): string[] {
  const requested: string[] = [];
  vi.stubGlobal('fetch', async (address: string) => {
    requested.push(address);
    const answer = answers.shift()!;
    if (answer instanceof Error) throw answer;
    return new Response(new Uint8Array([1, 2, 3]), { status: answer });
  });
  return requested;
}

describe('loadMusicBuffer', () => {
  const decoded = { duration: 60 } as AudioBuffer;

  it.each([
    { name: 'a first load that works', answers: [200], decodes: [true], requests: 1 },
    { name: 'a failed request', answers: [new TypeError('network'), 200], decodes: [true], requests: 2 },
    { name: 'an error status', answers: [404, 200], decodes: [true], requests: 2 },
    { name: 'bytes that did not decode', answers: [200, 200], decodes: [false, true], requests: 2 },
  ])('gets the music after $name', async ({ answers, decodes, requests }) => {
    const requested = stubFetch(answers);
    const decode = vi.fn(async (bytes: ArrayBuffer) => {
      expect(new Uint8Array(bytes)).toEqual(new Uint8Array([1, 2, 3]));
      if (!decodes.shift()) throw new Error('EncodingError');
      return decoded;
    });
    await expect(loadMusicBuffer('./deduv.mp3', decode)).resolves.toBe(decoded);
    expect(requested).toEqual(Array(requests).fill('./deduv.mp3'));
  });

  it('gives up after the last attempt with its error', async () => {
    const requested = stubFetch([500, 500, 503]);
    await expect(loadMusicBuffer('./deduv.mp3', async () => decoded, 3)).rejects.toThrow('./deduv.mp3: 503');
    expect(requested).toHaveLength(3);
  });
});
