/** Quotes a cell that holds a double quote, comma, line feed or carriage return, doubling inner quotes. */
export function csv_cell(text: string): string {
  return /[",\n\r]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** Always quotes the cell, doubling inner quotes. */
export function quoted_csv_cell(text: string): string {
  return `"${text.replace(/"/g, '""')}"`;
}

/**
 * Text a spreadsheet would take for a formula (a leading =, +, - or @ after blanks, or a leading
 * tab or line break) gets an apostrophe in front, so opening the file never runs user text.
 */
export function guard_formula(text: string): string {
  return /^\s*[=+\-@]/.test(text) || /^[\t\r\n]/.test(text) ? `'${text}` : text;
}
