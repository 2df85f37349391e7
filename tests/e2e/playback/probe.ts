// Instrumentation installed before the page script runs. It only observes:
// the host bridge records commands, three.js's devtools hook hands over the
// renderer, whose render calls reveal the main camera, a show driver times
// the frames and ticker calls on their way to the page's real-time driver
// and reads the music it is handed at every frame. The ambient-occlusion material's random noise and kernel are read at its first draw.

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

export interface Probe {
  hostCalls: { command: string; args: unknown }[];
  frames: FrameRecord[];
  keys: { key: string; at: number }[];
  /** The clock's time at each (re)start of the music, as of the latest frame. */
  musicStarts: number[];
  /** Every text start-up's progress line showed, in order. */
  loadingLines: string[];
  /** Main-thread time of each update-ticker call, ms. */
  ticks: number[];
  /** The ambient-occlusion pass's noise texels and kernel, taken at its first draw. */
  ssao: { noise: number[]; kernel: number[] } | null;
}

/** Runs in the page; keep it free of imports and outer references. */
export function installProbe(): void {
  type Matrix = { elements: number[] };
  type Camera = {
    previousViewMatrix?: Matrix;
    position: { x: number; y: number; z: number };
    aspect: number;
    fov: number;
    near: number;
    far: number;
    projectionMatrix: Matrix;
  };
  type Drawn = { material?: { name?: string; uniforms?: Record<string, { value: unknown }> } } | null;
  type Renderer = { isWebGLRenderer?: boolean; domElement: HTMLCanvasElement; render(scene: Drawn, camera: Camera): void };
  const page = window as unknown as Record<string, unknown>;
  const probe: Probe = {
    hostCalls: [],
    frames: [],
    keys: [],
    musicStarts: [],
    loadingLines: [],
    ticks: [],
    ssao: null,
  };
  page.__probe = probe;

  page.hostBridge = {
    invoke(command: string, args: unknown) {
      probe.hostCalls.push({ command, args });
      return Promise.resolve(null);
    },
  };

  let renderer: Renderer | null = null;
  let mainCamera: Camera | null = null;
  let previousViewWasIdentity = false;
  const isIdentity = (m: Matrix) => m.elements.every((v, i) => v === (i % 5 === 0 ? 1 : 0));
  const devtools = new EventTarget();
  devtools.addEventListener('observe', (event) => {
    const detail = (event as CustomEvent<Renderer>).detail;
    if (!detail.isWebGLRenderer) return;
    renderer = detail;
    const render = detail.render.bind(detail);
    detail.render = (scene, camera) => {
      if (camera.previousViewMatrix && camera !== mainCamera) mainCamera = camera;
      if (camera === mainCamera) previousViewWasIdentity = isIdentity(camera.previousViewMatrix!);
      const uniforms = scene?.material?.name === 'ssaoMaterial' ? scene.material.uniforms : undefined;
      if (uniforms && !probe.ssao) {
        const noise = uniforms.noiseTexture.value as { image: { data: ArrayLike<number> } };
        probe.ssao = {
          noise: Array.from(noise.image.data),
          kernel: Array.from(uniforms.ssaoKernel.value as ArrayLike<number>),
        };
      }
      render(scene, camera);
    };
  });
  page.__THREE_DEVTOOLS__ = devtools;

  // The page hands its built show to a driver: this one times each frame and
  // each ticker call and passes the show on to the page's real-time driver.
  type Music = { heardPosition(): number | null; readonly starts: readonly number[] };
  type Driven = { renderer: unknown; renderFrame(): void; tick(): void; music: Music };
  page.showDriver = (show: Driven, realTime: (show: Driven) => void) =>
    realTime({
      renderer: show.renderer,
      music: show.music,
      renderFrame() {
        const at = performance.now();
        show.renderFrame();
        const duration = performance.now() - at;
        if (!mainCamera || !renderer) return;
        const { position, projectionMatrix } = mainCamera;
        const canvas = renderer.domElement;
        probe.frames.push({
          at,
          duration,
          position: [position.x, position.y, position.z],
          aspect: mainCamera.aspect,
          fov: mainCamera.fov,
          near: mainCamera.near,
          far: mainCamera.far,
          projectionScale: [projectionMatrix.elements[0], projectionMatrix.elements[5]],
          previousViewWasIdentity,
          canvas: { width: canvas.width, height: canvas.height, styleWidth: canvas.style.width, styleHeight: canvas.style.height },
          musicHeard: show.music.heardPosition(),
          loadingLineShown: document.querySelector('.loading-line') !== null,
        });
        probe.musicStarts = [...show.music.starts];
      },
      tick() {
        const at = performance.now();
        show.tick();
        probe.ticks.push(performance.now() - at);
      },
    });

  window.addEventListener('keydown', (event) => probe.keys.push({ key: event.key, at: performance.now() }));

  new MutationObserver(() => {
    const text = document.querySelector('.loading-line')?.textContent;
    if (text && probe.loadingLines[probe.loadingLines.length - 1] !== text) probe.loadingLines.push(text);
  }).observe(document, { childList: true, subtree: true, characterData: true });
}
