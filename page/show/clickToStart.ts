// Where a browser refuses to start audio without a gesture, the show waits
// on its first frame under a small "click to start" and starts picture and
// music together on the click. The host plays without a gesture: there the
// show starts at once, without asking the audio context anything.

/** What the decision needs of the music's audio context. */
export interface StartableAudio {
  readonly state: string;
  resume(): Promise<void>;
}

/** Where the page plays. */
export interface Surroundings {
  /** In the host, playback needs no gesture. */
  inHost: boolean;
  /** What a browser says of audio contexts that start without a gesture (`navigator.getAutoplayPolicy`), where it says it. */
  autoplayPolicy(): string | undefined;
}

/** What asks the viewer for the click. */
export interface StartPrompt {
  /** `handler` runs on the viewer's click. */
  onClick(handler: () => void): void;
  remove(): void;
}

/** How long a browser is given to resume the music on its own before the page asks for a click, ms. */
export const RESUME_WAIT_MS = 300;
/**
 * How long the picture waits for the music once the browser lets it play
 * (after the click, or at once where autoplay is allowed): opening the sound
 * device takes a while, ms.
 */
export const DEVICE_WAIT_MS = 3000;

export const CLICK_TO_START_TEXT = 'click to start';

const waitFor = (promise: Promise<unknown>, ms: number): Promise<unknown> =>
  Promise.race([promise.catch(() => {}), new Promise((resolve) => setTimeout(resolve, ms))]);

/**
 * Calls `start` (which starts the playback clock) once the music can play
 * with it: at once in the host and where the audio context runs; otherwise
 * after resume() has been tried, and if the context still does not run for
 * want of a gesture, on the click of the prompt that `ask` shows. The click
 * resumes the context first, so that the music is ready when the clock
 * starts. A context that does not run yet although the browser allows it
 * (its sound device still opening) needs no click: the picture waits for it
 * a while, then starts, and the music joins the clock once it runs.
 */
export function startWhenAllowed(
  audio: StartableAudio,
  where: Surroundings,
  start: () => void,
  ask: () => StartPrompt,
): Promise<void> {
  if (where.inHost || audio.state === 'running') {
    start();
    return Promise.resolve();
  }
  return startAfterGesture(audio, where, start, ask);
}

async function startAfterGesture(
  audio: StartableAudio,
  where: Surroundings,
  start: () => void,
  ask: () => StartPrompt,
): Promise<void> {
  const resumed = audio.resume();
  await waitFor(resumed, RESUME_WAIT_MS);
  if (audio.state !== 'running' && where.autoplayPolicy() === 'allowed') {
    await waitFor(resumed, DEVICE_WAIT_MS - RESUME_WAIT_MS);
  } else if (audio.state !== 'running') {
    const prompt = ask();
    // resume() within the click's own handler: that click is the gesture the
    // browser waits for. A context that still does not run then does not
    // hold back the picture; the music joins the clock once it runs.
    await new Promise((clicked) =>
      prompt.onClick(() => {
        const resumed = waitFor(audio.resume(), DEVICE_WAIT_MS);
        prompt.remove();
        clicked(resumed);
      }),
    );
  }
  start();
}

/** The prompt on the page: a quiet line in the middle; a click anywhere on the page counts. */
export class ClickToStart implements StartPrompt {
  private readonly element: HTMLDivElement;
  private readonly listeners: Array<() => void> = [];

  constructor(parent: HTMLElement) {
    this.element = document.createElement('div');
    this.element.className = 'click-to-start';
    this.element.textContent = CLICK_TO_START_TEXT;
    parent.append(this.element);
    window.addEventListener('click', this.clicked);
  }

  onClick(handler: () => void): void {
    this.listeners.push(handler);
  }

  remove(): void {
    window.removeEventListener('click', this.clicked);
    this.element.remove();
  }

  private readonly clicked = (): void => {
    for (const handler of this.listeners) handler();
  };
}
