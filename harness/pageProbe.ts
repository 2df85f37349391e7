// The in-page probe, installed before the page's script runs. It offers the
// page a show driver and reads the built show only through the view the page
// hands that driver: it patches nothing of three.js, Math or Audio. Driving
// 'real-time', it times each frame and ticker call on their way to the page's
// own driver and records what each frame showed; driving 'held', it starts
// nothing and keeps the show for the capture, which calls both itself.
// Optionally it stands in for the host bridge, the page's real boundary, and
// records the commands sent over it.
import type { Page } from 'playwright-core';
import type { SSAOPass } from '../page/effects/ssaoPass';
import type { HostBridge } from '../page/hostCommands';
import type { DriverWindow, DrivenShow, ShowMoves } from '../page/show/showDriver';

export interface ProbeOptions {
  drive: 'real-time' | 'held';
  /** Stand in for the host bridge, answering every command with null. */
  hostBridge?: boolean;
}

export interface FrameRecord {
  /** performance.now() when the frame callback started. */
  at: number;
  /** Main-thread time of the frame callback, ms. */
  duration: number;
  position: [number, number, number];
  aspect: number;
  fov: number;
  near: number;
  far: number;
  /** Elements 0 and 5 of the main camera's projection matrix. */
  projectionScale: [number, number];
  /** Whether the main camera's previousViewMatrix was the identity when the frame rendered. */
  previousViewWasIdentity: boolean;
  canvas: { width: number; height: number; styleWidth: string; styleHeight: string };
  /** Seconds into the music of what was heard after the frame; null while nothing was. */
  musicHeard: number | null;
  /** Whether start-up's progress line was on the page during the frame. */
  loadingLineShown: boolean;
}

/** What the probe has seen, as plain data. */
export interface ProbeRecord {
  hostCalls: { command: string; args: unknown }[];
  frames: FrameRecord[];
  keys: { key: string; at: number }[];
  /** The clock's time at each (re)start of the music, as of the latest frame. */
  musicStarts: number[];
  /** Every text start-up's progress line showed, in order. */
  loadingLines: string[];
  /** Main-thread time of each update-ticker call, ms. */
  ticks: number[];
  /** The ambient-occlusion pass's noise texels and kernel, read when the show is handed over. */
  ssao: { noise: number[]; kernel: number[] } | null;
}

/** The probe in the page, on `window.__velvorProbe`. */
export interface PageProbe {
  readonly record: ProbeRecord;
  /** The built show once the page has handed it over. */
  show: DrivenShow | null;
  /** The real high-resolution clock, also once the capture has replaced the browser's. */
  readonly now: () => number;
}

export type ProbeWindow = Window & DriverWindow & { __velvorProbe: PageProbe; hostBridge?: HostBridge };

/** Runs in the page; keep it free of imports (other than types) and outer references. */
export function installProbe(options: ProbeOptions): void {
  const page = window as unknown as ProbeWindow;
  const record: ProbeRecord = {
    hostCalls: [],
    frames: [],
    keys: [],
    musicStarts: [],
    loadingLines: [],
    ticks: [],
    ssao: null,
  };
  const probe: PageProbe = { record, show: null, now: performance.now.bind(performance) };
  page.__velvorProbe = probe;

  if (options.hostBridge) {
    page.hostBridge = {
      invoke(command, args) {
        record.hostCalls.push({ command, args });
        return Promise.resolve(null);
      },
    };
  }

  const isIdentity = (m: { elements: number[] }) => m.elements.every((v, i) => v === (i % 5 === 0 ? 1 : 0));
  const recordFrame = (show: DrivenShow, at: number, duration: number, previousViewWasIdentity: boolean): void => {
    const { position, projectionMatrix } = show.mainCamera;
    const canvas = show.renderer.domElement;
    record.frames.push({
      at,
      duration,
      position: [position.x, position.y, position.z],
      aspect: show.mainCamera.aspect,
      fov: show.mainCamera.fov,
      near: show.mainCamera.near,
      far: show.mainCamera.far,
      projectionScale: [projectionMatrix.elements[0], projectionMatrix.elements[5]],
      previousViewWasIdentity,
      canvas: { width: canvas.width, height: canvas.height, styleWidth: canvas.style.width, styleHeight: canvas.style.height },
      musicHeard: show.music.heardPosition(),
      loadingLineShown: document.querySelector('.loading-line') !== null,
    });
    record.musicStarts = [...show.music.starts];
  };

  page.showDriver = (show: DrivenShow, realTime: (moves: ShowMoves) => void) => {
    probe.show = show;
    const ssao = show.passes.find((pass): pass is SSAOPass => 'ssaoKernel' in pass);
    if (ssao) {
      record.ssao = {
        noise: Array.from(ssao.noiseTexture.image.data as ArrayLike<number>),
        kernel: Array.from(ssao.ssaoKernel),
      };
    }
    if (options.drive === 'held') return;
    realTime({
      renderer: show.renderer,
      renderFrame() {
        // The frame draws with the view matrix of the frame before, then keeps its own.
        const previousViewWasIdentity = isIdentity(show.mainCamera.previousViewMatrix);
        const at = performance.now();
        show.renderFrame();
        recordFrame(show, at, performance.now() - at, previousViewWasIdentity);
      },
      tick() {
        const at = performance.now();
        show.tick();
        record.ticks.push(performance.now() - at);
      },
    });
  };

  window.addEventListener('keydown', (event) => record.keys.push({ key: event.key, at: performance.now() }));

  new MutationObserver(() => {
    const text = document.querySelector('.loading-line')?.textContent;
    if (text && record.loadingLines[record.loadingLines.length - 1] !== text) record.loadingLines.push(text);
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

/** Installs the probe in `page`, before the page's script of every load. */
export async function addProbe(page: Page, options: ProbeOptions): Promise<void> {
  await page.addInitScript(installProbe, options);
}
