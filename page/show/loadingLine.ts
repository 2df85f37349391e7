// A quiet line of text on the show's background while start-up takes long:
// shown only if start-up lasts past SHOW_AFTER_MS, gone with the first frame.

/** Start-up shorter than this shows nothing at all. */
export const SHOW_AFTER_MS = 500;

export class LoadingLine {
  private readonly element: HTMLDivElement;
  private readonly timer: ReturnType<typeof setTimeout>;

  constructor(parent: HTMLElement, text: string) {
    this.element = document.createElement('div');
    this.element.className = 'loading-line';
    this.element.textContent = text;
    this.timer = setTimeout(() => parent.append(this.element), SHOW_AFTER_MS);
  }

  /** What start-up is doing now. */
  set text(text: string) {
    this.element.textContent = text;
  }

  remove(): void {
    clearTimeout(this.timer);
    this.element.remove();
  }
}
