// The media workaround the host injects before any page script, run against a
// fake media element whose native source, position and play are logged, and
// a fetch whose answers arrive when the test says so.

import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const script = readFileSync(resolve(import.meta.dirname, '../../src/shell/mediaFromBlob.js'), 'utf8');
const PAGE = 'velvor://localhost/index.html';

/** A media element reduced to what the workaround wraps: every native step lands in `log`. */
class FakeMedia {
  readonly log: string[] = [];
  nativeSource = '';
  nativeTime = 0;
  error: { code: number } | null = null;
  /** The next plays that fail, each with this media error code (null: a refusal without a media error). */
  failures: Array<number | null> = [];
}
interface MediaGlobals {
  HTMLMediaElement: { prototype: object };
  Audio: new (address?: string) => FakeMedia;
}

/** One fetch still on its way; `answer` delivers its bytes (or a failure status). */
interface PendingFetch {
  url: string;
  answer(status?: number): Promise<void>;
}

function loadWorkaround(): { media: MediaGlobals; fetches: PendingFetch[] } {
  class HTMLMediaElement extends FakeMedia {}
  Object.defineProperty(HTMLMediaElement.prototype, 'src', {
    configurable: true,
    enumerable: true,
    get(this: FakeMedia) {
      return this.nativeSource;
    },
    set(this: FakeMedia, address: string) {
      this.nativeSource = address;
      this.nativeTime = 0;
      this.error = null;
      this.log.push(`src ${address}`);
    },
  });
  Object.defineProperty(HTMLMediaElement.prototype, 'currentTime', {
    configurable: true,
    enumerable: true,
    get(this: FakeMedia) {
      return this.nativeTime;
    },
    set(this: FakeMedia, seconds: number) {
      this.nativeTime = seconds;
      this.log.push(`time ${seconds}`);
    },
  });
  Object.assign(HTMLMediaElement.prototype, {
    play(this: FakeMedia) {
      if (this.failures.length > 0) {
        const code = this.failures.shift()!;
        this.error = code === null ? null : { code };
        this.log.push(`play failed ${this.nativeSource}`);
        return Promise.reject(new Error(code === null ? 'NotAllowedError' : 'NotSupportedError'));
      }
      this.log.push(`play ${this.nativeSource}`);
      return Promise.resolve();
    },
  });

  const fetches: PendingFetch[] = [];
  const fetch = (url: string) =>
    new Promise((resolveFetch) => {
      fetches.push({
        url,
        async answer(status = 200) {
          resolveFetch({ ok: status === 200, status, blob: async () => ({ from: url }) });
          // Lets the workaround's continuations run.
          for (let i = 0; i < 10; i++) await Promise.resolve();
        },
      });
    });
  class PageURL extends URL {
    // The fake bytes name their address, so the Blob address shows which answer it came from.
    static override createObjectURL(blob: Blob): string {
      return `blob:${(blob as unknown as { from: string }).from}`;
    }
  }
  const window = {
    location: { origin: new URL(PAGE).origin },
    Audio: function Audio() {
      return new HTMLMediaElement();
    },
  };
  new Function('HTMLMediaElement', 'window', 'document', 'fetch', 'URL', script)(
    HTMLMediaElement,
    window,
    { baseURI: PAGE },
    fetch,
    PageURL,
  );
  return { media: { HTMLMediaElement, Audio: window.Audio as unknown as MediaGlobals['Audio'] }, fetches };
}

const MUSIC = 'velvor://localhost/deduv.mp3';
const OTHER = 'velvor://localhost/other.mp3';

describe('media sources on the page origin', () => {
  it('hands the element the fetched bytes as a Blob address; play waits for them', async () => {
    const { media, fetches } = loadWorkaround();
    const music = new media.Audio('./deduv.mp3');
    const played = (music as unknown as HTMLMediaElement).play();
    expect(fetches.map((f) => f.url)).toEqual([MUSIC]);
    expect(music.log).toEqual([]);
    await fetches[0].answer();
    await played;
    expect(music.log).toEqual([`src blob:${MUSIC}`, `play blob:${MUSIC}`]);
  });

  it('passes other addresses straight to the element', () => {
    const { media, fetches } = loadWorkaround();
    const element = new media.Audio();
    for (const address of ['https://elsewhere.example/a.mp3', 'data:audio/mpeg;base64,AA==', 'blob:velvor://localhost/1']) {
      (element as unknown as HTMLMediaElement).src = address;
    }
    expect(fetches).toEqual([]);
    expect(element.log).toEqual([
      'src https://elsewhere.example/a.mp3',
      'src data:audio/mpeg;base64,AA==',
      'src blob:velvor://localhost/1',
    ]);
  });

  // A source reassigned while a fetch is on its way: the last assignment wins,
  // whichever answer arrives first.
  it.each([
    ['the first answer arrives first', [0, 1]],
    ['the first answer arrives last', [1, 0]],
  ])('keeps the last of two local sources when %s', async (_, order) => {
    const { media, fetches } = loadWorkaround();
    const element = new media.Audio('./deduv.mp3');
    (element as unknown as HTMLMediaElement).src = 'other.mp3';
    for (const i of order) await fetches[i].answer();
    expect(element.log).toEqual([`src blob:${OTHER}`]);
  });

  it('keeps a foreign source assigned while a local one is on its way', async () => {
    const { media, fetches } = loadWorkaround();
    const element = new media.Audio('./deduv.mp3');
    (element as unknown as HTMLMediaElement).src = 'https://elsewhere.example/a.mp3';
    await fetches[0].answer();
    expect(element.log).toEqual(['src https://elsewhere.example/a.mp3']);
  });

  it('applies a position set before the Blob arrives after the source, then plays', async () => {
    const { media, fetches } = loadWorkaround();
    const music = new media.Audio('./deduv.mp3');
    const element = music as unknown as HTMLMediaElement;
    const played = element.play();
    element.currentTime = 12.5;
    // The position reads back at once, as it would without the workaround.
    expect(element.currentTime).toBe(12.5);
    await fetches[0].answer();
    await played;
    expect(music.log).toEqual([`src blob:${MUSIC}`, 'time 12.5', `play blob:${MUSIC}`]);
    expect(element.currentTime).toBe(12.5);
  });

  it('drops a position set for a source that a later assignment replaced', async () => {
    const { media, fetches } = loadWorkaround();
    const element = new media.Audio('./deduv.mp3') as unknown as HTMLMediaElement;
    element.currentTime = 30;
    element.src = 'other.mp3';
    expect(element.currentTime).toBe(0);
    await fetches[1].answer();
    expect((element as unknown as FakeMedia).log).toEqual([`src blob:${OTHER}`]);
  });

  it('sets the position directly once no fetch is pending', async () => {
    const { media, fetches } = loadWorkaround();
    const element = new media.Audio('./deduv.mp3') as unknown as HTMLMediaElement;
    await fetches[0].answer();
    element.currentTime = 3;
    expect((element as unknown as FakeMedia).log).toEqual([`src blob:${MUSIC}`, 'time 3']);
  });

  it('gives the element no source and rejects play when the request fails', async () => {
    const { media, fetches } = loadWorkaround();
    const music = new media.Audio('./deduv.mp3');
    const refused = expect((music as unknown as HTMLMediaElement).play()).rejects.toThrow('media request failed: 404');
    await fetches[0].answer(404);
    await refused;
    expect(music.log).toEqual([]);
  });
});

// WebKit sometimes fails to load a Blob it was given (a read at its very end
// fails while GStreamer finds the type); the same Blob plays when loaded again.
describe('a Blob source that fails to load', () => {
  const SOURCE_NOT_SUPPORTED = 4;
  const NETWORK = 2;
  const blob = `blob:${MUSIC}`;
  const reload = [`play failed ${blob}`, `src ${blob}`, 'time 7'];

  it.each([
    ['plays after one reload, at the position the page set last', [SOURCE_NOT_SUPPORTED], [...reload, `play ${blob}`], 'played'],
    [
      'gives up after eight reloads',
      Array(9).fill(SOURCE_NOT_SUPPORTED),
      [...Array(8).fill(reload).flat(), `play failed ${blob}`],
      'NotSupportedError',
    ],
    ['is not reloaded after another media error', [NETWORK], [`play failed ${blob}`], 'NotSupportedError'],
    ['is not reloaded when play is refused without a media error', [null], [`play failed ${blob}`], 'NotAllowedError'],
  ])('%s', async (_, failures, expected, outcome) => {
    const { media, fetches } = loadWorkaround();
    const music = new media.Audio('./deduv.mp3');
    const element = music as unknown as HTMLMediaElement;
    await fetches[0].answer();
    element.currentTime = 3;
    element.currentTime = 7;
    music.failures = [...failures];
    music.log.length = 0;
    const result = await element.play().then(
      () => 'played',
      (error: Error) => error.message,
    );
    expect(result).toBe(outcome);
    expect(music.log).toEqual(expected);
  });

  it('is not reloaded once the page has given the element another source', async () => {
    const { media, fetches } = loadWorkaround();
    const music = new media.Audio('./deduv.mp3');
    const element = music as unknown as HTMLMediaElement;
    await fetches[0].answer();
    element.src = 'https://elsewhere.example/a.mp3';
    music.failures = [SOURCE_NOT_SUPPORTED];
    await expect(element.play()).rejects.toThrow('NotSupportedError');
    expect(music.log).toEqual([`src ${blob}`, 'src https://elsewhere.example/a.mp3', 'play failed https://elsewhere.example/a.mp3']);
  });
});

