// The real executable as a viewer starts it, under a virtual X display. The
// show is started once; the cases below run in order on that one run, Escape
// last. The music is observed as a listener hears it: the show plays into a
// private PulseAudio server's null sink, whose recording is located in the
// decoded music and compared with the playback clock.

import { execFileSync } from 'node:child_process';
import { mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { consoleText, HostProcess, screenSize, velvorWindowGeometry, xdotool } from '../../../harness/hostProcess';
import { COMPARE_RATE, type InStep, MusicWatch, SPEEDS } from '../../../harness/musicInStep';
import { silentRuns } from '../../../harness/musicLocator';
import { isWebProcess, processTree } from '../../../harness/processTree';
import { FIRST_FRAME_LINE } from '../../../harness/showFacts';
import { type Recording, SoundServer } from '../../../harness/soundServer';

/** Start-up messages in the order in which start-up writes them, ending with the first frame. */
const START_UP_ORDER = [
  'G-Buffer shader variants',
  'PROJECTION',
  'WORLD',
  'generate: ',
  'irradiance map ',
  'prefilter map ',
  'brdf lut ',
  FIRST_FRAME_LINE,
];
const FIRST_FRAME_TIMEOUT = 600_000;
/** The largest gap between the heard music and the clock, in seconds (a listener notices 0.045 early, 0.125 late). */
const IN_STEP = 0.15;
/** A piece of the recording that matches the music at least this well is the music (other music scores under 0.1). */
const MATCHED = 0.6;

let host: HostProcess;
let logDir: string;
let sound: SoundServer;
let recording: Recording;
let watch: MusicWatch;
let firstFrameLine = -1;

const consoleLines = () => host.lines.map(consoleText);
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Clock and heard music `seconds` after the latest seek to 0. A piece that
 * matches badly (a dropout inside it) is tried again a little later.
 */
async function inStepAfterSeek(seconds: number): Promise<InStep> {
  const seeks = watch.seeks();
  let best: InStep | undefined;
  for (let attempt = 0; attempt < 4 && !(best && best.correlation > 0.9); attempt++) {
    const step = await watch.inStepAt(seeks[seeks.length - 1] + (seconds + attempt * 0.5) * 1000);
    if (!best || step.correlation > best.correlation) best = step;
  }
  return best!;
}

/** Presses `key` and waits until the page has handled it (a busy page takes a while). */
async function press(key: string, name = key): Promise<void> {
  const from = host.lines.length;
  xdotool('key', name);
  await host.waitForLine((line) => consoleText(line) === `Key pressed: ${key}`, 30_000, from);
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

/** Presses "s" and returns the path of the picture the host says it saved. */
async function savedScreenshot(): Promise<string> {
  const from = host.errorLines.length;
  xdotool('key', 's');
  const line = await host.waitForErrorLine((l) => l.startsWith('screenshot saved: '), 30_000, from);
  return line.slice('screenshot saved: '.length);
}

/** A PNG file's format and size, and its pixels as raw 8-bit RGB. */
function pngFile(path: string): { format: string; rgb: Buffer } {
  const format = execFileSync('identify', ['-format', '%m %wx%h', path], { encoding: 'utf8' });
  return { format, rgb: execFileSync('convert', [path, '-depth', '8', 'rgb:-'], { maxBuffer: 64 << 20 }) };
}

/**
 * The smallest rectangle of two RGB images of `width` that holds every pixel
 * of their first `rows` rows that differs clearly, or undefined.
 */
function changedBox(a: Buffer, b: Buffer, width: number, rows: number) {
  let box: { left: number; top: number; right: number; bottom: number } | undefined;
  for (let i = 0; i < Math.min(a.length, rows * width * 3); i++) {
    if (Math.abs(a[i] - b[i]) <= 24) continue;
    const x = Math.floor(i / 3) % width;
    const y = Math.floor(i / 3 / width);
    box = box
      ? { left: Math.min(box.left, x), top: Math.min(box.top, y), right: Math.max(box.right, x), bottom: Math.max(box.bottom, y) }
      : { left: x, top: y, right: x, bottom: y };
  }
  return box;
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
  sound = await SoundServer.start();
  recording = sound.record(COMPARE_RATE);
  // The user's pictures folder, for the screenshots: named, not yet made.
  await mkdir(join(logDir, 'config'));
  await writeFile(join(logDir, 'config', 'user-dirs.dirs'), `XDG_PICTURES_DIR="${join(logDir, 'pictures')}"\n`);
  host = new HostProcess('velvor', { env: { ...sound.env, XDG_CACHE_HOME: logDir, XDG_CONFIG_HOME: join(logDir, 'config') } });
  watch = new MusicWatch(host, recording);
  await host.waitForLine((line) => consoleText(line) === FIRST_FRAME_LINE || line.startsWith('[page error]'), FIRST_FRAME_TIMEOUT);
  firstFrameLine = consoleLines().indexOf(FIRST_FRAME_LINE);
}, FIRST_FRAME_TIMEOUT + 10_000);

afterAll(async () => {
  host?.kill();
  recording?.stop();
  await sound?.stop();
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

  it('plays the music in step with the clock from its first second', async () => {
    const steps: InStep[] = [];
    for (const seconds of [1, 3, 6]) steps.push(await inStepAfterSeek(seconds));
    const report = JSON.stringify(steps);
    expect(steps.every((step) => step.correlation > MATCHED), report).toBe(true);
    expect(steps.every((step) => Math.abs(step.music - step.clock) <= IN_STEP), report).toBe(true);
    expect(consoleLines().some((text) => text?.startsWith('Failed to play audio:'))).toBe(false);
  });

  it('runs the software rasterizer behind the sound', async () => {
    const webProcess = (await processTree(host.pid)).find(isWebProcess)!;
    const threads = await Promise.all(
      (await readdir(`/proc/${webProcess.pid}/task`)).map(async (thread) => {
        const stat = await readFile(`/proc/${webProcess.pid}/task/${thread}/stat`, 'utf8');
        // The name is in parentheses; niceness is the 17th field after it.
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        return { name, niceness: Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[16]) };
      }),
    );
    const rasterizer = threads.filter((thread) => /^llvmpipe-\d+$/.test(thread.name));
    expect(rasterizer.length).toBeGreaterThan(0);
    expect(rasterizer.every((thread) => thread.niceness === 10)).toBe(true);
    // Raising the sound's priority needs the right to, which root has.
    const sound = threads.filter((thread) => thread.name.startsWith('webaudioSrc'));
    expect(sound.length).toBeGreaterThan(0);
    expect(sound.every((thread) => thread.niceness === (process.getuid?.() === 0 ? -10 : 0))).toBe(true);
  });

  it('restarts the clock and the music from 0 on Space', async () => {
    const before = await copyPose();
    const from = host.lines.length;
    xdotool('key', 'space');
    await host.waitForLine((line) => consoleText(line) === FIRST_FRAME_LINE, 20_000, from);
    const restartSeen = Date.now();
    await sleep(1000);
    const after = await copyPose();
    expect(after.time).toBeLessThan(before.time);
    expect(after.time).toBeLessThan((Date.now() - restartSeen) / 1000 + 0.5);
    expect(consoleLines().slice(from)).toContain('Key pressed:  ');
    // The music went back to its beginning with the clock and stays with it.
    const steps = [await inStepAfterSeek(0.5), await inStepAfterSeek(3)];
    const report = JSON.stringify(steps);
    expect(steps.every((step) => step.correlation > MATCHED && step.clock < 10), report).toBe(true);
    expect(steps.every((step) => Math.abs(step.music - step.clock) <= IN_STEP), report).toBe(true);
  });

  it('holds picture and music on "p" and goes on from the same moment', async () => {
    const quiet = 1 / 256;
    const loudest = (samples: Float32Array) => samples.reduce((max, value) => Math.max(max, Math.abs(value)), 0);
    await press('p');
    await sleep(1500);
    const shots = [screenshot()];
    await sleep(1000);
    shots.push(screenshot());
    expect(meanAbsoluteDifference(shots[0], shots[1])).toBe(0);
    await press('p');
    await sleep(3000);
    // The music fell silent while held and came back where it had stopped.
    const samples = recording.samples();
    const rate = recording.sampleRate;
    const silences = silentRuns(samples, rate, 1).filter((run) => run.at * rate < samples.length - 3 * rate);
    const held = silences[silences.length - 1];
    expect(held.length).toBeGreaterThan(2);
    // Pieces of 2 s that end 0.2 s before the silence and begin 0.2 s after it.
    const piece = (from: number) => samples.slice(Math.round(from * rate), Math.round((from + 2) * rate));
    // A piece with a dropout matches badly: the best of a few tries stands.
    const best = (starts: number[]) =>
      starts
        .map((start) => ({ start, ...watch.locator.locate(piece(start), SPEEDS) }))
        .reduce((a, b) => (b.correlation > a.correlation ? b : a));
    const before = best([held.at - 2.2, held.at - 2.7]);
    const after = best([0.2, 0.7, 1.2].map((delay) => held.at + held.length + delay));
    const report = JSON.stringify({ held, before, after });
    expect(Math.min(before.correlation, after.correlation), report).toBeGreaterThan(MATCHED);
    // The music a moment after the hold is where it was a moment before it, plus those moments.
    const expected = before.offset + (held.at - before.start) + (after.start - held.at - held.length);
    expect(Math.abs(after.offset - expected), report).toBeLessThan(0.15);
    expect(loudest(samples.slice(-rate))).toBeGreaterThan(quiet);
  });

  it('silences the music on "m" and brings it back on "m"', async () => {
    await press('m');
    await sleep(1500);
    const muted = recording.samples().slice(-recording.sampleRate);
    await press('m');
    await sleep(1500);
    const unmuted = recording.samples().slice(-recording.sampleRate);
    expect(silentRuns(muted, recording.sampleRate, 0.9)).toHaveLength(1);
    expect(silentRuns(unmuted, recording.sampleRate, 0.1)).toEqual([]);
  });

  it('saves the frame on screen on "s" as a PNG of the window, named after its time, without the readout', async () => {
    await press('F1');
    await sleep(1500);
    await press('p');
    await sleep(1500);
    const { time } = await copyPose();
    const withReadout = screenshot();
    const first = await savedScreenshot();
    await press('F1');
    await sleep(1000);
    const withoutReadout = screenshot();
    const second = await savedScreenshot();
    await press('p');
    // The readout was on the screen for the first picture, not in it: in the
    // rectangle where it changed the screen, both pictures of the held frame
    // are the screen without it. (Drawn again for each picture, the frame's reflections
    // differ from the screen's by a trace.)
    const pictures = [pngFile(first), pngFile(second)];
    const { width, height } = screenSize();
    expect(pictures.map((picture) => picture.format)).toEqual([`PNG ${width}x${height}`, `PNG ${width}x${height}`]);
    // The readout sits at the top left. Below it, the held frame drawn again
    // for the first picture may differ from the screen before by a bright trace.
    const readoutBox = changedBox(withReadout, withoutReadout, width, Math.ceil(height / 4))!;
    expect(readoutBox).toBeDefined();
    const inBox = (image: Buffer) => {
      const rows: Buffer[] = [];
      for (let y = readoutBox.top; y <= readoutBox.bottom; y++) {
        rows.push(image.subarray((y * width + readoutBox.left) * 3, (y * width + readoutBox.right + 1) * 3));
      }
      return Buffer.concat(rows);
    };
    const readoutChange = meanAbsoluteDifference(inBox(withReadout), inBox(withoutReadout));
    for (const picture of pictures) {
      expect(meanAbsoluteDifference(inBox(picture.rgb), inBox(withoutReadout))).toBeLessThan(readoutChange / 4);
      expect(meanAbsoluteDifference(picture.rgb, withoutReadout)).toBeLessThan(0.005);
    }
    expect(standardDeviation(pictures[0].rgb)).toBeGreaterThan(0.03);
    // The frame's time, drawn before the clock was held.
    const named = first.match(/^(.*)\/velvor-(\d+\.\d\d)s\.png$/);
    expect(named?.[1]).toBe(join(logDir, 'pictures'));
    expect(Number(named?.[2])).toBeLessThanOrEqual(time + 0.005);
    expect(Number(named?.[2])).toBeGreaterThan(time - 3);
    expect(second).toBe(first.replace(/\.png$/, '-2.png'));
  });

  it('ends with exit code 0 on Escape', async () => {
    xdotool('key', 'Escape');
    expect(await host.exitCodeWithin(15_000)).toBe(0);
    expect(consoleLines()).toContain('Exiting game...');
  });
});
