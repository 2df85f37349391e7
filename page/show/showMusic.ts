// The show's music: fetched and decoded while the show is built, then held to
// the playback clock by a follower: every seek starts it at the clock's time,
// and between seeks its drift is corrected.
import { MusicFollower } from '../playback/musicFollower';
import type { TimelineController } from '../playback/playbackClock';
import { loadMusicBuffer, WebAudioMusic } from '../playback/webAudioMusic';

export const MUSIC_ADDRESS = './deduv.mp3';
/** How often the heard music is compared with the clock, ms (frames may be far apart). */
const FOLLOW_PERIOD_MS = 50;

/** What observers see of the music. */
export interface MusicView {
  /** Seconds into the music of what is heard now; null while nothing is heard. */
  heardPosition(): number | null;
  /** The clock's time at each (re)start of the music, oldest first. */
  readonly starts: readonly number[];
}

export class ShowMusic implements MusicView {
  readonly starts: number[] = [];
  /** Settles when the music can play (true) or has failed for good (false). */
  readonly loaded: Promise<boolean>;
  private output: WebAudioMusic | null = null;
  private follower: MusicFollower | null = null;
  private following = false;
  private isMuted = false;
  /** Where the music plays; a browser that refuses to start it without a gesture leaves it suspended. */
  readonly context: AudioContext;

  /** Starts fetching and decoding the music at once. */
  constructor(
    private readonly clock: TimelineController,
    address = MUSIC_ADDRESS,
  ) {
    this.context = new AudioContext({ latencyHint: 'playback' });
    this.loaded = loadMusicBuffer(address, (bytes) => this.context.decodeAudioData(bytes)).then(
      (buffer) => {
        this.output = new WebAudioMusic(this.context, buffer);
        this.output.volume = this.isMuted ? 0 : 1;
        this.follower = new MusicFollower(this.output, clock);
        // Music that arrives after the clock has started joins it where it is.
        if (this.following && !clock.paused) this.start();
        return true;
      },
      (error: unknown) => {
        console.log('Failed to play audio:', error);
        return false;
      },
    );
    this.context.addEventListener('statechange', () => {
      if (this.context.state === 'running' && this.following && !clock.paused) this.start();
    });
    // The music stands still with the clock and goes on with it.
    clock.addEventListener('pause', () => this.output?.stop());
    clock.addEventListener('play', () => {
      // After a seek the music is already on its way.
      if (this.following && this.output?.heardPosition() === null) this.start();
    });
  }

  /** Silenced, the music still follows the clock. */
  get muted(): boolean {
    return this.isMuted;
  }

  set muted(value: boolean) {
    this.isMuted = value;
    if (this.output) this.output.volume = value ? 0 : 1;
  }

  /**
   * From now on the music follows the clock: call it before the clock's
   * first seek. The music starts with that seek.
   */
  follow(): void {
    this.following = true;
    if (this.context.state !== 'running') {
      this.context.resume().catch((error: unknown) => console.log('Failed to play audio:', error));
    }
    // A clock already started (Space during start-up) is joined where it is.
    if (!this.clock.paused) this.start();
    setInterval(() => {
      if (this.context.state !== 'running' || !this.follower) return;
      if (this.follower.follow() === 'start') this.starts.push(this.clock.currentTime);
    }, FOLLOW_PERIOD_MS);
  }

  /** (Re)starts the music at the clock's time: on every seek, and when it becomes able to play. */
  start(): void {
    if (!this.follower || this.context.state !== 'running') return;
    this.follower.start();
    this.starts.push(this.clock.currentTime);
  }

  heardPosition(): number | null {
    return this.context.state === 'running' ? (this.output?.heardPosition() ?? null) : null;
  }
}
