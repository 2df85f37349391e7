// Deterministic frames of the built show in headless chromium. The page starts
// up in real time; from its first frame on, the browser's clock is a fake one
// that only the capture moves, and the capture calls the frame callback and
// the update ticker itself. A frame at show time t is then the same on every
// run: the playback clock reads exactly t, and the world has had one update
// per 4 ms of show time, as the ticker gives it in a real browser. The
// capture reads the show through the probe, which holds what the page hands
// its driver.

import type { Page } from 'playwright-core';
import type { Text } from 'troika-three-text';
import { launchBrowser, type TestBrowser } from './browser';
import { buildPage, type PageBuild, type PageBuildOptions } from './pageBuild';
import { addProbe, type ProbeWindow } from './pageProbe';
import { SHOW_DURATION, TICKER_STEP } from './showFacts';
import { serveFolders, type StaticServer } from './staticServer';

/** Wall-clock instant of the first frame on the fake clock (any fixed value serves). */
const FIRST_FRAME_AT = Date.UTC(2024, 0, 1);
/** Show time between the frame before a captured one and the captured one: one display refresh. */
const PREVIOUS_FRAME_GAP = 1 / 60;

export interface ShowCaptureOptions {
  width: number;
  height: number;
  /** A built page to serve; by default the page is built from its sources. */
  pageDir?: string;
  /** How to build the page when `pageDir` is not given. */
  build?: PageBuildOptions;
  /**
   * Milliseconds allowed from loading the page to the end of its start-up;
   * 30 minutes by default, as the irradiance convolution takes 5 to 10 minutes
   * on SwiftShader, longer on a busy machine.
   */
  startupTimeout?: number;
  /** Called with progress messages. */
  log?: (message: string) => void;
}

/** A text of the UI image: its top-left position in the UI plane and its block bounds around it. */
export interface TextPlacement {
  text: string;
  x: number;
  y: number;
  /** minX, minY, maxX, maxY relative to the position, UI-plane units. */
  blockBounds: [number, number, number, number];
}

export interface CapturedFrame {
  time: number;
  width: number;
  height: number;
  /** Top-down RGBA rows of the canvas. */
  rgba: Uint8Array;
  /** The texts as the UI image drew them (also when they were hidden). */
  texts: TextPlacement[];
  /** World updates run so far. */
  updates: number;
  /** With the option `skyMask`: 1 where the geometry buffer marks sky, else 0, top-down. */
  skyMask?: Uint8Array;
}

export interface FrameOptions {
  /** false draws the UI image with its background colour only. Default true. */
  texts?: boolean;
  /** Also read which pixels show sky, from the geometry buffer's view-space depth. */
  skyMask?: boolean;
}

/** Beyond the camera's far plane (10000): only the sky marking lies there. */
const SKY_DEPTH = -10001;

export class ShowCapture {
  /** Console texts of the page, in order; page errors as "[page error] <text>". */
  readonly console: string[] = [];
  readonly errors: string[] = [];
  /** Milliseconds from loading the page to the end of its start-up (frame loop installed). */
  startupMs = 0;
  /** Milliseconds from loading the page to the end of its first frame. */
  firstFrameMs = 0;
  /**
   * Values the page drew from its seeded random source during start-up. The
   * city, the occlusion kernel and every object id come from that one
   * sequence: a different count means that they moved.
   */
  startupRandomDraws = 0;
  /**
   * The ambient-occlusion kernel as the GPU holds it (x, y, z per sample). It
   * is drawn from the seeded sequence after the city and the environment maps
   * have been made: it changes when any draw before it moves.
   */
  occlusionKernel: number[] = [];
  /** The browser's name and full version, and the WebGL renderer it draws with. */
  browserVersion = '';
  webglRenderer = '';
  private updates = 0;

  private constructor(
    readonly page: Page,
    private readonly browser: TestBrowser,
    private readonly server: StaticServer,
    private readonly pageBuild: PageBuild | null,
    private readonly log: (message: string) => void,
  ) {}

  static async open(options: ShowCaptureOptions): Promise<ShowCapture> {
    const log = options.log ?? (() => {});
    const pageBuild = options.pageDir ? null : await buildPage(options.build);
    const server = await serveFolders({ '/': options.pageDir ?? pageBuild!.dir });
    const browser = await launchBrowser({ width: options.width, height: options.height });
    const page = await browser.context.newPage();
    const capture = new ShowCapture(page, browser, server, pageBuild, log);
    try {
      await capture.start(options.startupTimeout ?? 1_800_000);
    } catch (error) {
      await capture.close();
      throw error;
    }
    return capture;
  }

  private async start(startupTimeout: number): Promise<void> {
    this.listenToPage();
    // The probe keeps the built show and moves nothing: the capture moves it.
    await addProbe(this.page, { drive: 'held' });
    const loadStart = Date.now();
    await this.load(startupTimeout);
    this.startupMs = Date.now() - loadStart;
    this.log(`start-up done in ${(this.startupMs / 1000).toFixed(1)} s`);
    await this.describe();
    await this.holdTime();
    // The first frame starts the playback clock at FIRST_FRAME_AT and lays out the texts.
    await this.renderAt(0);
    this.firstFrameMs = Date.now() - loadStart;
    this.occlusionKernel = await this.readOcclusionKernel();
    await this.waitForTextLayout();
  }

  private listenToPage(): void {
    this.page.on('console', (message) => {
      this.console.push(message.text());
      this.log(`console: ${message.text()}`);
    });
    this.page.on('pageerror', (error) => {
      this.errors.push(String(error));
      this.console.push(`[page error] ${String(error)}`);
    });
  }

  /** Loads the page and waits until the show is built and handed to the probe. */
  private async load(startupTimeout: number): Promise<void> {
    this.log('loading the show');
    // Loading counts against the start-up allowance: on a busy machine the page may take minutes to load.
    await this.page.goto(`${this.server.origin}/`, { timeout: startupTimeout });
    await this.waitFor(() => (window as unknown as ProbeWindow).__velvorProbe.show !== null, startupTimeout, 'start-up');
  }

  /** The seeded source's draws so far, the browser's full version and the WebGL renderer. */
  private async describe(): Promise<void> {
    const described = await this.page.evaluate(async () => {
      const show = (window as unknown as ProbeWindow).__velvorProbe.show!;
      const gl = show.renderer.getContext() as WebGL2RenderingContext;
      const info = gl.getExtension('WEBGL_debug_renderer_info');
      // The user-agent text gives only the major version; the client hints give all of it.
      type Hints = { getHighEntropyValues(keys: string[]): Promise<{ fullVersionList?: { brand: string; version: string }[] }> };
      const hints = (navigator as Navigator & { userAgentData?: Hints }).userAgentData;
      const brands = (await hints?.getHighEntropyValues(['fullVersionList']))?.fullVersionList ?? [];
      const chromium = brands.find((b) => /chrom/i.test(b.brand));
      return {
        randomDraws: show.randomDraws,
        browser: chromium ? `${chromium.brand} ${chromium.version}` : navigator.userAgent,
        webgl: String(info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER)),
      };
    });
    this.startupRandomDraws = described.randomDraws;
    this.browserVersion = described.browser;
    this.webglRenderer = described.webgl;
  }

  /** From here on only the capture moves time: timers and the wall clock stand still. */
  private async holdTime(): Promise<void> {
    await this.page.clock.install({ time: FIRST_FRAME_AT - 1000 });
    await this.page.clock.pauseAt(FIRST_FRAME_AT);
  }

  /** The ambient-occlusion kernel as the GPU holds it, read from the program's uniforms. */
  private readOcclusionKernel(): Promise<number[]> {
    return this.page.evaluate(() => {
      const { renderer } = (window as unknown as ProbeWindow).__velvorProbe.show!;
      const gl = renderer.getContext() as WebGL2RenderingContext;
      const program = renderer.info.programs?.find((p) => p.name === 'ssaoMaterial')?.program;
      const kernel: number[] = [];
      for (let i = 0; program; i++) {
        const location = gl.getUniformLocation(program, `ssaoKernel[${i}]`);
        if (location === null) break;
        kernel.push(...(gl.getUniform(program, location) as Float32Array));
      }
      return kernel;
    });
  }

  private waitForTextLayout(): Promise<void> {
    return this.waitFor(
      () => {
        const { scenes } = (window as unknown as ProbeWindow).__velvorProbe.show!;
        const texts = scenes.texts.children.filter((node) => typeof (node as Text).text === 'string') as Text[];
        return texts.length > 0 && texts.every((text) => text.textRenderInfo);
      },
      120_000,
      'the texts’ layout',
      // Text layout finishes in timer callbacks of the text library.
      () => this.page.clock.runFor(1),
    );
  }

  /** Polls `test` in the page until it holds; errors of the page end the wait early. */
  private async waitFor(test: () => boolean, timeout: number, what: string, between?: () => Promise<void>): Promise<void> {
    const deadline = Date.now() + timeout;
    for (;;) {
      if (this.errors.length > 0) throw new Error(`page error while waiting for ${what}:\n${this.errors.join('\n')}`);
      if (await this.page.evaluate(test)) return;
      if (Date.now() > deadline) throw new Error(`no ${what} within ${timeout / 1000} s; console:\n${this.console.join('\n')}`);
      await between?.();
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }

  /** Sets the wall clock to the instant at which the playback clock reads `time`. */
  async setShowTime(time: number): Promise<void> {
    await this.page.clock.setSystemTime(FIRST_FRAME_AT + Math.round(time * 1000));
  }

  /** Sets the wall clock to show time `time` and runs the frame callback once. */
  private async renderAt(time: number): Promise<void> {
    await this.setShowTime(time);
    await this.page.evaluate(() => (window as unknown as ProbeWindow).__velvorProbe.show!.renderFrame());
  }

  /** Runs the update ticker until the world has had one update per ticker period up to `time`. */
  async updateTo(time: number): Promise<void> {
    const wanted = Math.round(time / TICKER_STEP);
    while (this.updates < wanted) {
      const batch = Math.min(wanted - this.updates, 2500);
      await this.page.evaluate((count) => {
        const show = (window as unknown as ProbeWindow).__velvorProbe.show;
        if (!show) throw new Error('the page has no update ticker');
        for (let i = 0; i < count; i++) show.tick();
      }, batch);
      this.updates += batch;
    }
  }

  /**
   * The frame at show time `time` (0 ≤ time < 60), preceded by the frame one
   * display refresh earlier, whose image the reflections of this one show.
   * Times are meant to be taken in ascending order: the world's entities only
   * move forward.
   */
  async frame(time: number, options: FrameOptions = {}): Promise<CapturedFrame> {
    if (!(time >= 0 && time < SHOW_DURATION)) throw new Error(`show time ${time} is outside [0, ${SHOW_DURATION})`);
    const showTexts = options.texts ?? true;
    this.log(`frame at ${time} s${showTexts ? '' : ' without the texts'}`);
    await this.setTextsVisible(showTexts);
    await this.updateTo(time);
    await this.renderAt(Math.max(0, time - PREVIOUS_FRAME_GAP));
    await this.setShowTime(time);
    const { width, height, rgba } = await this.drawAndRead();
    const skyMask = options.skyMask ? await this.readSkyMask() : undefined;
    return {
      width,
      height,
      rgba,
      texts: await this.readTexts(),
      time,
      updates: this.updates,
      ...(skyMask ? { skyMask } : {}),
    };
  }

  private async setTextsVisible(visible: boolean): Promise<void> {
    await this.page.evaluate((shown) => {
      const { scenes } = (window as unknown as ProbeWindow).__velvorProbe.show!;
      for (const node of scenes.texts.children) {
        if (typeof (node as Text).text === 'string') node.visible = shown;
      }
    }, visible);
  }

  /** Draws the frame at the current wall clock and reads the canvas, top row first. */
  private async drawAndRead(): Promise<{ width: number; height: number; rgba: Uint8Array }> {
    const frame = await this.page.evaluate(() => {
      const show = (window as unknown as ProbeWindow).__velvorProbe.show!;
      show.renderFrame();
      // Read in the same task as the drawing: the canvas keeps no copy.
      const { renderer } = show;
      renderer.setRenderTarget(null);
      const gl = renderer.getContext() as WebGL2RenderingContext;
      const width = gl.drawingBufferWidth;
      const height = gl.drawingBufferHeight;
      const pixels = new Uint8Array(width * height * 4);
      gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      let binary = '';
      const stride = width * 4;
      for (let y = height - 1; y >= 0; y--) {
        const row = pixels.subarray(y * stride, (y + 1) * stride);
        for (let i = 0; i < row.length; i += 0x8000) binary += String.fromCharCode(...row.subarray(i, i + 0x8000));
      }
      return { width, height, rgba: btoa(binary) };
    });
    return { ...frame, rgba: new Uint8Array(Buffer.from(frame.rgba, 'base64')) };
  }

  /** Which pixels of the last frame show sky (1), top row first, from the geometry buffer. */
  private async readSkyMask(): Promise<Uint8Array> {
    const sky = await this.page.evaluate((skyDepth) => {
      const show = (window as unknown as ProbeWindow).__velvorProbe.show!;
      const { renderer } = show;
      const gl = renderer.getContext() as WebGL2RenderingContext;
      const width = gl.drawingBufferWidth;
      const height = gl.drawingBufferHeight;
      // Attachment 2 holds the view-space position; the sky marking lies beyond the far plane.
      const positions = new Float32Array(width * height * 4);
      renderer.setRenderTarget(show.gBuffer);
      gl.readBuffer(gl.COLOR_ATTACHMENT2);
      gl.readPixels(0, 0, width, height, gl.RGBA, gl.FLOAT, positions);
      gl.readBuffer(gl.COLOR_ATTACHMENT0);
      renderer.setRenderTarget(null);
      const mask: number[] = [];
      for (let y = height - 1; y >= 0; y--) {
        for (let x = 0; x < width; x++) mask.push(positions[(y * width + x) * 4 + 2] < skyDepth ? 1 : 0);
      }
      return mask;
    }, SKY_DEPTH);
    return Uint8Array.from(sky);
  }

  /** Each text of the show with its place and laid-out bounds. */
  private readTexts(): Promise<CapturedFrame['texts']> {
    return this.page.evaluate(() => {
      const show = (window as unknown as ProbeWindow).__velvorProbe.show!;
      return (show.scenes.texts.children.filter((node) => typeof (node as Text).text === 'string') as Text[]).map((node) => ({
        text: node.text,
        x: node.position.x,
        y: node.position.y,
        blockBounds: [...(node.textRenderInfo?.blockBounds ?? [0, 0, 0, 0])] as [number, number, number, number],
      }));
    });
  }

  async close(): Promise<void> {
    await this.browser.close();
    await this.server.close();
    await this.pageBuild?.remove();
  }
}
