import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEVICE_WAIT_MS, RESUME_WAIT_MS, startWhenAllowed, type StartableAudio, type StartPrompt } from './clickToStart';

/**
 * How resume() answers without a gesture: as an engine that lets the music
 * play (at once, or once its sound device opens after a second), or as one of
 * the ways engines refuse.
 */
type Answer = 'runs' | 'runs after 1 s' | 'stays pending' | 'rejects' | 'resolves suspended';

/** An audio context that runs when resume() is allowed: always after `answer` 'runs', otherwise only during a click. */
class FakeAudio implements StartableAudio {
  state: string;
  resumes = 0;
  inClick = false;

  constructor(
    state: 'running' | 'suspended',
    private readonly answer: Answer,
    private readonly clickWorks = true,
  ) {
    this.state = state;
  }

  resume(): Promise<void> {
    this.resumes++;
    if (this.answer === 'runs' || (this.inClick && this.clickWorks)) {
      return Promise.resolve().then(() => {
        this.state = 'running';
      });
    }
    if (this.answer === 'runs after 1 s') {
      return new Promise((resolve) => setTimeout(resolve, 1000)).then(() => {
        this.state = 'running';
      });
    }
    if (this.answer === 'stays pending') return new Promise(() => {});
    if (this.answer === 'rejects') return Promise.reject(new DOMException('not allowed', 'NotAllowedError'));
    return Promise.resolve();
  }
}

class FakePrompt implements StartPrompt {
  removed = false;
  private handlers: Array<() => void> = [];

  constructor(private readonly audio: FakeAudio) {}

  onClick(handler: () => void): void {
    this.handlers.push(handler);
  }

  remove(): void {
    this.removed = true;
  }

  click(): void {
    this.audio.inClick = true;
    for (const handler of this.handlers) handler();
    this.audio.inClick = false;
  }
}

/** `policy`: what the browser says of audio contexts, undefined where it says nothing. */
function setUp(audio: FakeAudio, inHost: boolean, policy?: string) {
  const prompts: FakePrompt[] = [];
  const started: string[] = [];
  const done = startWhenAllowed(
    audio,
    { inHost, autoplayPolicy: () => policy },
    () => started.push(audio.state),
    () => {
      prompts.push(new FakePrompt(audio));
      return prompts[prompts.length - 1];
    },
  );
  return { prompts, started, done };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('startWhenAllowed', () => {
  it.each([
    { where: 'the host', inHost: true, state: 'running' as const },
    { where: 'the host', inHost: true, state: 'suspended' as const },
    { where: 'a browser', inHost: false, state: 'running' as const },
  ])('starts at once in $where with the context $state, asking nothing', ({ inHost, state }) => {
    const audio = new FakeAudio(state, 'stays pending');
    const { prompts, started } = setUp(audio, inHost);
    // Within the call: the frame loop starts with no wait.
    expect(started).toEqual([state]);
    expect(audio.resumes).toBe(0);
    expect(prompts).toEqual([]);
  });

  it('starts without a click in a browser whose suspended context resumes by itself', async () => {
    const audio = new FakeAudio('suspended', 'runs');
    const { prompts, started, done } = setUp(audio, false);
    await done;
    expect(started).toEqual(['running']);
    expect(prompts).toEqual([]);
  });

  it.each<{ answer: Answer; startsAt: number; state: string }>([
    { answer: 'runs after 1 s', startsAt: 1000, state: 'running' },
    { answer: 'stays pending', startsAt: DEVICE_WAIT_MS, state: 'suspended' },
  ])(
    'where the browser allows the music but its context $answer, starts without a click at $startsAt ms ($state)',
    async ({ answer, startsAt, state }) => {
      const audio = new FakeAudio('suspended', answer, false);
      const { prompts, started, done } = setUp(audio, false, 'allowed');
      await vi.advanceTimersByTimeAsync(startsAt - 1);
      expect(started).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      await done;
      expect(started).toEqual([state]);
      expect(prompts).toEqual([]);
    },
  );

  it.each<{ answer: Answer; policy?: string }>([
    { answer: 'stays pending' },
    { answer: 'rejects' },
    { answer: 'resolves suspended' },
    { answer: 'stays pending', policy: 'disallowed' },
    { answer: 'resolves suspended', policy: 'allowed-muted' },
  ])(
    'where resume() $answer without a gesture (policy $policy), asks for a click and starts with the music running after it',
    async ({ answer, policy }) => {
      const audio = new FakeAudio('suspended', answer);
      const { prompts, started, done } = setUp(audio, false, policy);
      await vi.advanceTimersByTimeAsync(RESUME_WAIT_MS * 4);
      expect(prompts).toHaveLength(1);
      expect(started).toEqual([]);

      prompts[0].click();
      // The click itself resumed the context, and the prompt goes at once.
      expect(audio.resumes).toBe(2);
      expect(prompts[0].removed).toBe(true);
      await done;
      expect(started).toEqual(['running']);

      // Further clicks start nothing more.
      prompts[0].click();
      await vi.advanceTimersByTimeAsync(RESUME_WAIT_MS * 4);
      expect(started).toEqual(['running']);
      expect(prompts).toHaveLength(1);
    },
  );

  it('starts the picture after a click even when the music still cannot play', async () => {
    const audio = new FakeAudio('suspended', 'stays pending', false);
    const { prompts, started, done } = setUp(audio, false);
    await vi.advanceTimersByTimeAsync(RESUME_WAIT_MS);
    prompts[0].click();
    await vi.advanceTimersByTimeAsync(DEVICE_WAIT_MS - 1);
    expect(started).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(started).toEqual(['suspended']);
  });
});
