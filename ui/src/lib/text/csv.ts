/** Quotes a cell that holds a double quote, comma, line feed or carriage return, doubling inner quotes. */
export function csv_cell(text: string): string {
  return /[",\n\r]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** Always quotes the cell, doubling inner quotes. */
export function quoted_csv_cell(text: string): string {
  return `"${text.replace(/"/g, '""')}"`;
}
