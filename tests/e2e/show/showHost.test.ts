// The real executable as a viewer starts it, under a virtual X display. The
// show is started once; the cases below run in order on that one run, Escape
// last. The music is observed where it is played: the web process's media
// pipeline logs, through GStreamer's debug log, the position in the music of
// every buffer its audio sink plays, in time with the audio clock.

import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { consoleText, HostProcess, screenSize, velvorWindowGeometry, xdotool } from '../host/hostProcess';

/** The console line of the seek to 0 that the first frame (and each restart) causes. */
const SEEK_EVENT = 'CustomEvent {"type":"seek","detail":{"time":0}}';
/** Start-up messages in the order in which start-up writes them, ending with the first frame. */
const START_UP_ORDER = [
  'G-Buffer shader variants',
  'PROJECTION',
  'WORLD',
  'generate: ',
  'irradiance map ',
  'prefilter map ',
  'brdf lut ',
  SEEK_EVENT,
];
const FIRST_FRAME_TIMEOUT = 600_000;
const MUSIC_START_TIMEOUT = 90_000;

let host: HostProcess;
let logDir: string;
let firstFrameLine = -1;

const consoleLines = () => host.lines.map(consoleText);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface MusicPosition {
  /** Seconds since the web process's media library started. */
  at: number;
  /** Seconds into the music of the buffer the audio sink played then. */
  value: number;
}

/** The music's position, buffer by buffer, as the audio sink played it. */
async function musicPositions(): Promise<MusicPosition[]> {
  const text = await readFile(join(logDir, 'media.log'), 'utf8').catch(() => '');
  const positions: MusicPosition[] = [];
  const seconds = (h: string, m: string, s: string) => Number(h) * 3600 + Number(m) * 60 + Number(s);
  for (const line of text.split('\n')) {
    const match = line.match(/^(\d+):(\d+):(\d+\.\d+) .*gst_base_sink_chain_unlocked:<[^>]*> got times start: (\d+):(\d+):(\d+\.\d+)/);
    if (match) positions.push({ at: seconds(match[1], match[2], match[3]), value: seconds(match[4], match[5], match[6]) });
  }
  return positions;
}

/** What the page logged since the first frame and the media player's latest messages, for a failure report. */
async function mediaPlayerState(): Promise<string> {
  const text = await readFile(join(logDir, 'media.log'), 'utf8').catch(() => '');
  const player = text.split('\n').filter((line) => line.includes('webkitmediaplayer'));
  return [...host.lines.slice(firstFrameLine), '--- media player', ...player.slice(-20)].join('\n');
}

/** Presses "c" and returns the clock time in the copied pose and the text itself. */
async function copyPose(): Promise<{ time: number; text: string }> {
  const from = host.lines.length;
  xdotool('key', 'c');
  const line = await host.waitForLine((l) => consoleText(l)?.startsWith('Copied to clipboard: ') === true, 20_000, from);
  // The five lines of the pose arrive as one console line.
  const text = consoleText(line)!.slice('Copied to clipboard: '.length);
  const time = Number(text.match(/^time: (.*),$/m)?.[1]);
  return { time, text };
}

/** The X screen as raw 8-bit RGB. */
function screenshot(): Buffer {
  return execFileSync('import', ['-window', 'root', '-depth', '8', 'rgb:-'], { maxBuffer: 64 << 20 });
}

function meanAbsoluteDifference(a: Buffer, b: Buffer): number {
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += Math.abs(a[i] - b[i]);
  return sum / a.length / 255;
}

function standardDeviation(image: Buffer): number {
  let sum = 0;
  let squares = 0;
  for (const value of image) {
    sum += value;
    squares += value * value;
  }
  const mean = sum / image.length;
  return Math.sqrt(squares / image.length - mean * mean) / 255;
}

beforeAll(async () => {
  logDir = await mkdtemp(join(tmpdir(), 'velvor-show-'));
  // The web process inherits these; only the sinks' and the media player's
  // categories are logged. It runs in WebKit's sandbox, which sees the host's
  // cache folder but not the rest of /tmp, so the log is written there.
  host = new HostProcess('velvor', {
    env: {
      XDG_CACHE_HOME: logDir,
      GST_DEBUG: 'basesink:5,webkitmediaplayer:5',
      GST_DEBUG_FILE: join(logDir, 'media.log'),
      GST_DEBUG_NO_COLOR: '1',
    },
  });
  await host.waitForLine((line) => consoleText(line) === SEEK_EVENT || line.startsWith('[page error]'), FIRST_FRAME_TIMEOUT);
  firstFrameLine = consoleLines().indexOf(SEEK_EVENT);
}, FIRST_FRAME_TIMEOUT + 10_000);

afterAll(async () => {
  host?.kill();
  // The web process may still be writing its shader cache for a moment after the host ends.
  if (logDir) await rm(logDir, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
});

describe('the show in its window', () => {
  it('opens full screen and reaches its first frame after the start-up messages, in order, without errors', () => {
    expect(host.lines.filter((line) => line.startsWith('[page error]'))).toEqual([]);
    expect(firstFrameLine).toBeGreaterThanOrEqual(0);
    const texts = consoleLines();
    const positions = START_UP_ORDER.map((start) => texts.findIndex((text) => text?.startsWith(start)));
    expect(START_UP_ORDER.filter((_, i) => positions[i] < 0)).toEqual([]);
    expect(positions).toEqual([...positions].sort((a, b) => a - b));
    // One projection and view matrix for each of the three text-reading materials.
    expect(texts.filter((text) => text?.startsWith('PROJECTION ')).length).toBe(3);
    expect(texts.filter((text) => text?.startsWith('WORLD ')).length).toBe(3);
    expect(velvorWindowGeometry()).toEqual({ ...screenSize(), x: 0, y: 0 });
  });

  it('shows a changing, non-uniform picture', async () => {
    // Screenshots a second apart until three differ from each other: a
    // software renderer takes a while per frame, and longer for the first.
    const shots: Buffer[] = [];
    const deadline = Date.now() + 120_000;
    while (shots.length < 3 && Date.now() < deadline) {
      const shot = screenshot();
      if (standardDeviation(shot) > 0.03 && shots.every((kept) => meanAbsoluteDifference(kept, shot) > 0.005)) shots.push(shot);
      await sleep(1000);
    }
    expect(shots).toHaveLength(3);
  });

  it('copies the camera pose to the X clipboard on "c"', async () => {
    const { time, text } = await copyPose();
    const clipboard = execFileSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8', timeout: 10_000 });
    expect(clipboard).toBe(text);
    const lines = clipboard.split('\n');
    expect(lines).toHaveLength(5);
    expect(lines[0]).toBe('{');
    expect(time).toBeGreaterThan(0);
    expect(lines[2]).toMatch(/^position: v3\(\[(-?[\d.e+-]+,){3}\]\),$/);
    expect(lines[3]).toMatch(/^target: v3\(\[(-?[\d.e+-]+,){3}\]\) $/);
    expect(lines[4]).toBe('}');
  });

  it('plays the music along with the playback clock', async () => {
    // The music starts once the web process gets round to loading it; under a
    // software renderer that can be many seconds after the first frame.
    const started = await expect
      .poll(async () => (await musicPositions()).length, { timeout: MUSIC_START_TIMEOUT, interval: 500 })
      .toBeGreaterThan(0)
      .then(() => true, () => false);
    if (!started) throw new Error(`no music within ${MUSIC_START_TIMEOUT} ms of the first frame:\n${await mediaPlayerState()}`);
    expect(consoleLines().some((text) => text?.startsWith('Failed to play audio:'))).toBe(false);
    const watch = async () => {
      const first = await copyPose();
      const from = (await musicPositions()).length;
      await sleep(3000);
      const second = await copyPose();
      return { clockAdvance: second.time - first.time, played: (await musicPositions()).slice(Math.max(0, from - 1)) };
    };
    let { clockAdvance, played } = await watch();
    // Watch again if the show ran over its end and restarted meanwhile.
    if (clockAdvance < 0) ({ clockAdvance, played } = await watch());
    expect(clockAdvance).toBeGreaterThan(2.5);
    expect(played.length).toBeGreaterThan(10);
    expect(played.every((p, i) => i === 0 || p.value > played[i - 1].value)).toBe(true);
    // Buffer by buffer the music plays at the wall clock's speed, as the clock
    // does. A starved web process may hold the music back for a while (nothing
    // corrects that drift), but it never runs ahead of the clock.
    const speeds = played.slice(1).map((p, i) => (p.value - played[i].value) / (p.at - played[i].at));
    const medianSpeed = speeds.sort((a, b) => a - b)[Math.floor(speeds.length / 2)];
    expect(medianSpeed).toBeGreaterThan(0.95);
    expect(medianSpeed).toBeLessThan(1.05);
    const musicAdvance = played[played.length - 1].value - played[0].value;
    expect(musicAdvance).toBeGreaterThan(clockAdvance / 3);
    expect(musicAdvance).toBeLessThan(clockAdvance + 0.75);
  }, MUSIC_START_TIMEOUT + 30_000);

  it('restarts the clock and the music from 0 on Space', async () => {
    const before = await copyPose();
    const played = (await musicPositions()).length;
    const from = host.lines.length;
    xdotool('key', 'space');
    await host.waitForLine((line) => consoleText(line) === SEEK_EVENT, 20_000, from);
    const restartSeen = Date.now();
    await sleep(1000);
    const after = await copyPose();
    expect(after.time).toBeLessThan(before.time);
    expect(after.time).toBeLessThan((Date.now() - restartSeen) / 1000 + 0.5);
    expect(consoleLines().slice(from)).toContain('Key pressed:  ');

    // The music jumped back to its beginning and plays on from there (after a
    // seek the sink resumes once the busy web process gets round to it).
    const sinceRestart = async () => {
      const positions = (await musicPositions()).slice(Math.max(0, played - 1));
      const jump = positions.findIndex((p, i) => i > 0 && p.value < 0.5 && p.value < positions[i - 1].value);
      return { positions, jump };
    };
    let { positions, jump } = await sinceRestart();
    const deadline = Date.now() + 20_000;
    while ((jump < 0 || positions[positions.length - 1].value < 1) && Date.now() < deadline) {
      await sleep(500);
      ({ positions, jump } = await sinceRestart());
    }
    expect(jump).toBeGreaterThan(0);
    const latest = positions[positions.length - 1].value;
    expect(latest).toBeGreaterThan(1);
    expect(latest).toBeLessThan((Date.now() - restartSeen) / 1000 + 0.5);
    expect(positions.slice(jump).every((p, i, rest) => i === 0 || p.value >= rest[i - 1].value)).toBe(true);
  });

  it('ends with exit code 0 on Escape', async () => {
    xdotool('key', 'Escape');
    expect(await host.exitCodeWithin(15_000)).toBe(0);
    expect(consoleLines()).toContain('Exiting game...');
  });
});
