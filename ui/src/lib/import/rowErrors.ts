// The row errors of one list. A list may hold a hundred thousand bad rows, and the refusal is
// shown whole in a dialog: it names the first errors and counts the rest.

export const SHOWN_ROW_ERRORS = 20;
// A cell quoted in a message is cut short: one cell of a list file may be megabytes long.
const QUOTED_CELL_LENGTH = 40;

export class RowErrors {
  private readonly shown: string[] = [];
  private readonly shownLines = new Set<number>();
  private readonly hiddenLines = new Set<number>();

  add(lineNumber: number, message: string): void {
    if (this.shown.length < SHOWN_ROW_ERRORS) {
      this.shown.push(`Line ${lineNumber}: ${message}`);
      this.shownLines.add(lineNumber);
    } else if (!this.shownLines.has(lineNumber)) {
      this.hiddenLines.add(lineNumber);
    }
  }

  get empty(): boolean {
    return this.shown.length === 0;
  }

  /** The first errors, then how many more rows have errors that are not shown. */
  messages(): string[] {
    const more = this.hiddenLines.size;
    return more === 0 ? [...this.shown] : [...this.shown, `… and ${more} more rows with errors.`];
  }
}

/** A cell's text as a message quotes it. */
export function quoted_cell(text: string): string {
  const cut = text.length > QUOTED_CELL_LENGTH ? `${text.slice(0, QUOTED_CELL_LENGTH)}…` : text;
  return `"${cut}"`;
}
