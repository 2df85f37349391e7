// The music decoded whole into memory and played through the Web Audio API.
// Once decoded it needs nothing from the page's busy main thread: the audio
// thread plays it, and the position heard is known from the audio clock,
// so the follower can hold it to the playback clock.
import type { MusicOutput } from './musicFollower';

/**
 * What the output adds after the audio thread when the engine does not say
 * (WebKitGTK reports 0): measured through PulseAudio, the music is heard
 * about this much after it leaves the audio thread.
 */
export const ASSUMED_OUTPUT_LATENCY = 0.035;
/** A (re)start is scheduled this far ahead, so that it begins exactly when asked. */
const START_LEAD = 0.1;

/** How many times the music is fetched and decoded before the failure is final. */
export const MUSIC_LOAD_ATTEMPTS = 3;

/** Fetches and decodes the music, trying again after a failure. */
export async function loadMusicBuffer(
  address: string,
  decode: (bytes: ArrayBuffer) => Promise<AudioBuffer>,
  attempts = MUSIC_LOAD_ATTEMPTS,
): Promise<AudioBuffer> {
  for (let attempt = 1; ; attempt++) {
    try {
      const response = await fetch(address);
      if (!response.ok) throw new Error(`${address}: ${response.status} ${response.statusText}`);
      return await decode(await response.arrayBuffer());
    } catch (error) {
      if (attempt >= attempts) throw error;
    }
  }
}

export class WebAudioMusic implements MusicOutput {
  private source: AudioBufferSourceNode | null = null;
  /** The music's position at context time `anchorTime`, advancing at `rate`. */
  private anchorTime = 0;
  private anchorPosition = 0;
  private rate = 1;
  private readonly output: GainNode;

  constructor(
    readonly context: AudioContext,
    private readonly buffer: AudioBuffer,
  ) {
    this.output = new GainNode(context);
    this.output.connect(context.destination);
  }

  /** Output level, 1 by default. */
  get volume(): number {
    return this.output.gain.value;
  }

  set volume(value: number) {
    this.output.gain.value = value;
  }

  heardPosition(): number | null {
    if (!this.source) return null;
    const position = this.anchorPosition + (this.heardContextTime() - this.anchorTime) * this.rate;
    return position < this.buffer.duration ? position : null;
  }

  playFrom(position: number): void {
    this.stop();
    // The music starts a moment from now, when the audio thread has not yet
    // passed that time, and reaches the listener the output's latency later:
    // it starts that much further on.
    const startAt = this.context.currentTime + START_LEAD;
    const offset = position + startAt - this.heardContextTime();
    if (offset >= this.buffer.duration || offset < 0) return;
    const source = new AudioBufferSourceNode(this.context, { buffer: this.buffer });
    source.connect(this.output);
    source.onended = () => {
      if (this.source === source) this.source = null;
    };
    source.start(startAt, offset);
    this.source = source;
    this.anchorTime = startAt;
    this.anchorPosition = offset;
    this.rate = 1;
  }

  setRate(rate: number): void {
    if (!this.source) return;
    const now = this.context.currentTime;
    this.anchorPosition += (now - this.anchorTime) * this.rate;
    this.anchorTime = now;
    this.rate = rate;
    this.source.playbackRate.setValueAtTime(rate, now);
  }

  stop(): void {
    if (!this.source) return;
    this.source.onended = null;
    this.source.stop();
    this.source.disconnect();
    this.source = null;
  }

  /** The context time of the sample the listener hears now. */
  private heardContextTime(): number {
    // The output timestamp's context time is what leaves the audio thread now
    // (its wall-clock half is not dependable in every engine); the output's
    // latency comes after it.
    const leaving = this.context.getOutputTimestamp?.().contextTime ?? this.context.currentTime;
    return leaving - (this.context.outputLatency || ASSUMED_OUTPUT_LATENCY);
  }
}
