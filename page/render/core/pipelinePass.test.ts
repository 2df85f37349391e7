import { afterEach, describe, expect, it, vi } from 'vitest';
import { WebGLRenderTarget, type WebGLRenderer } from 'three';
import { frameTimings } from './frameTimings';
import { PipelinePass } from './pipelinePass';

class RecordingPass extends PipelinePass {
  readonly calls: [WebGLRenderTarget, WebGLRenderTarget][] = [];

  pass(_renderer: WebGLRenderer, read: WebGLRenderTarget, write: WebGLRenderTarget): void {
    this.calls.push([read, write]);
  }
}

const renderer = {} as WebGLRenderer;

afterEach(() => vi.restoreAllMocks());

describe('PipelinePass', () => {
  // The composer asks the last enabled pass to draw to the canvas; an own pass
  // never does, so it hands over the composer buffers all the same.
  it.each([false, true])('hands the composer buffers to pass() as (read, write), renderToScreen %s', (toScreen) => {
    const pass = new RecordingPass('TestPass');
    pass.renderToScreen = toScreen;
    const writeBuffer = new WebGLRenderTarget();
    const readBuffer = new WebGLRenderTarget();
    pass.render(renderer, writeBuffer, readBuffer);
    expect(pass.calls).toEqual([[readBuffer, writeBuffer]]);
  });

  it('times each run; passes sharing a name share one entry holding the last run', () => {
    const clock = [100, 103, 110, 117.5];
    vi.spyOn(performance, 'now').mockImplementation(() => clock.shift() ?? Number.NaN);
    new RecordingPass('SharedNamePass').render(renderer, new WebGLRenderTarget(), new WebGLRenderTarget());
    expect(frameTimings.measures.get('SharedNamePass')).toBe(3);
    new RecordingPass('SharedNamePass').render(renderer, new WebGLRenderTarget(), new WebGLRenderTarget());
    expect(frameTimings.marks.get('SharedNamePass')).toBe(110);
    expect(frameTimings.measures.get('SharedNamePass')).toBe(7.5);
  });

  it('disposes of what it made once, each its own way, a replaced one at once, and nothing it was handed', () => {
    const released: string[] = [];
    const made = (name: string) => ({ name, dispose: () => released.push(name) });
    class OwningPass extends RecordingPass {
      readonly handed = made('handed');
      readonly target = this.own(made('target'));
      readonly special = this.own(made('special'), (owned) => released.push(`kept depth of ${owned.name}`));
      upload = this.own(made('upload 1'));

      grow(): void {
        this.upload = this.replaceOwned(this.upload, made('upload 2'));
      }
    }
    const pass = new OwningPass('OwningPass');
    pass.grow();
    expect(released).toEqual(['upload 1']);
    pass.dispose();
    pass.dispose();
    expect(released).toEqual(['upload 1', 'target', 'kept depth of special', 'upload 2']);
  });
});
