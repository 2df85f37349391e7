// Installed in the page before its script runs. It offers the page a show
// driver that keeps the frame and update callbacks instead of starting them,
// so the capture calls both itself. It also counts the draws of the random
// source the page installs.

/** What the hooks keep, on `window.__velvorCapture`. */
export interface CaptureHooks {
  renderer: HookedRenderer | null;
  renderFrame: (() => void) | null;
  tick: (() => void) | null;
  /** Every scene the page creates, in order. */
  scenes: HookedObject[];
  /** The real high-resolution clock, also once the capture has replaced the browser's. */
  now: () => number;
  /** The first render target with five attachments that the renderer drew into: the geometry buffer. */
  gBuffer: unknown;
  /**
   * Values drawn so far from the random source that the page put in place of
   * Math.random (the seeded one); draws of the browser's own source before it
   * are not counted.
   */
  randomDraws: number;
}

export interface HookedObject {
  isScene?: boolean;
  visible: boolean;
  children: HookedObject[];
  position: { x: number; y: number; z: number };
  /** Set on troika text meshes. */
  text?: unknown;
  textRenderInfo?: { blockBounds: number[] } | null;
}

export interface HookedRenderer {
  isWebGLRenderer: true;
  domElement: HTMLCanvasElement;
  info: {
    autoReset: boolean;
    reset(): void;
    render: { calls: number; triangles: number };
    programs: { name: string; program: WebGLProgram }[] | null;
  };
  getContext(): WebGL2RenderingContext;
  setRenderTarget(target: unknown): void;
}

/** Runs in the page; keep it free of imports and outer references. */
export function installCaptureHooks(): void {
  const page = window as unknown as Record<string, unknown>;
  const hooks: CaptureHooks = {
    renderer: null,
    renderFrame: null,
    tick: null,
    scenes: [],
    now: performance.now.bind(performance),
    gBuffer: null,
    randomDraws: 0,
  };
  page.__velvorCapture = hooks;

  // The page assigns its seeded source to Math.random; every draw from it is counted.
  let random = Math.random;
  const counted = (): number => {
    hooks.randomDraws++;
    return random();
  };
  let replaced = false;
  Object.defineProperty(Math, 'random', {
    configurable: true,
    get: () => (replaced ? counted : random),
    set: (source: () => number) => {
      random = source;
      replaced = true;
    },
  });

  // three.js announces each renderer and scene to this hook as it is made.
  const devtools = new EventTarget();
  devtools.addEventListener('observe', (event) => {
    const subject = (event as CustomEvent<HookedRenderer | HookedObject>).detail;
    if ((subject as HookedRenderer).isWebGLRenderer) {
      const renderer = subject as HookedRenderer;
      hooks.renderer = renderer;
      const setRenderTarget = renderer.setRenderTarget.bind(renderer);
      renderer.setRenderTarget = (target, ...rest: unknown[]) => {
        if (!hooks.gBuffer && (target as { textures?: unknown[] } | null)?.textures?.length === 5) hooks.gBuffer = target;
        (setRenderTarget as (...args: unknown[]) => void)(target, ...rest);
      };
    } else if ((subject as HookedObject).isScene) {
      hooks.scenes.push(subject as HookedObject);
    }
  });
  page.__THREE_DEVTOOLS__ = devtools;

  // The page hands its built show to this driver in place of real time.
  page.showDriver = (show: { renderFrame(): void; tick(): void }) => {
    hooks.tick = () => show.tick();
    hooks.renderFrame = () => show.renderFrame();
  };
}
