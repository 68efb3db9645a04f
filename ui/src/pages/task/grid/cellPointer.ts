// Where a press in a grid cell puts the caret. A cell at rest is its text and becomes its
// control when it takes the focus, so the web view cannot place the caret itself: the
// press lands on an element that is gone once the control is there. The caret goes by the
// press's horizontal place alone, as in a text field, wherever in the cell the press is.

/** Measures text in the font an element draws it with. */
export class TextMeasure {
  private readonly context: CanvasRenderingContext2D | null;

  constructor() {
    this.context = document.createElement('canvas').getContext('2d');
  }

  /**
   * The offset in `text` nearest to `clientX`, for `text` drawn from the start of
   * `element`'s content box (scrolled by its own `scrollLeft`, as a field scrolls its text).
   */
  offset_at(element: HTMLElement, text: string, clientX: number): number {
    const style = getComputedStyle(element);
    const box = element.getBoundingClientRect();
    const x = clientX - (box.left + element.clientLeft + parseFloat(style.paddingLeft || '0')) + element.scrollLeft;
    if (text === '' || x <= 0) return 0;
    const context = this.context;
    if (!context) return text.length;
    context.font = [style.fontStyle, style.fontWeight, style.fontSize, style.fontFamily].join(' ');
    // Boundaries between characters, never inside a surrogate pair.
    const ends: number[] = [0];
    for (const character of text) ends.push(ends[ends.length - 1]! + character.length);
    const width = (index: number) => context.measureText(text.slice(0, ends[index])).width;
    // The first boundary at or past x; widths grow with the boundary.
    let low = 0;
    let high = ends.length - 1;
    if (width(high) <= x) return text.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (width(middle) < x) low = middle + 1;
      else high = middle;
    }
    if (low === 0) return 0;
    return x - width(low - 1) < width(low) - x ? ends[low - 1]! : ends[low]!;
  }
}

/**
 * Follows a press held down in a cell: the text of the cell's control from `anchor` to
 * the pointer is selected, as a drag in a field selects it. `control` finds the control
 * once the cell has turned into it. Ends when the button is let go; answers the ending.
 */
export function follow_drag(control: () => HTMLInputElement | null, anchor: number, measure: TextMeasure): () => void {
  const move = (event: MouseEvent) => {
    if ((event.buttons & 1) === 0) {
      stop();
      return;
    }
    const input = control();
    if (!input || document.activeElement !== input) return;
    const offset = measure.offset_at(input, input.value, event.clientX);
    if (offset < anchor) input.setSelectionRange(offset, anchor, 'backward');
    else input.setSelectionRange(anchor, offset, 'forward');
    event.preventDefault();
  };
  const stop = () => {
    document.removeEventListener('mousemove', move, true);
    document.removeEventListener('mouseup', stop, true);
  };
  document.addEventListener('mousemove', move, true);
  document.addEventListener('mouseup', stop, true);
  return stop;
}
