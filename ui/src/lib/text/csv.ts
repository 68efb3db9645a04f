/** Quotes a cell that holds a double quote, comma, line feed or carriage return, doubling inner quotes. */
export function csv_cell(text: string): string {
  return /[",\n\r]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** Always quotes the cell, doubling inner quotes. */
export function quoted_csv_cell(text: string): string {
  return `"${text.replace(/"/g, '""')}"`;
}

// Spreadsheets pass over control characters as they do over blanks (LibreOffice drops a leading
// NUL and then reads "=1+2" as a formula), so both may stand before the formula sign.
const FORMULA_START = /^[\s\p{Cc}]*[=+\-@]/u;

/**
 * Text a spreadsheet would take for a formula (a leading =, +, - or @ after blanks or control
 * characters, or a leading tab or line break) gets an apostrophe in front, so opening the file
 * never runs user text. Every CSV file the page writes passes its texts through here.
 */
export function guard_formula(text: string): string {
  return FORMULA_START.test(text) || /^[\t\r\n]/.test(text) ? `'${text}` : text;
}

/** A text cell of a CSV file meant for spreadsheets: guarded, then quoted where it needs it. */
export function spreadsheet_csv_cell(text: string): string {
  return csv_cell(guard_formula(text));
}
