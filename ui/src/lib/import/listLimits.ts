// A list file is held whole in the import worker and several times over while it is split into
// rows and checked, and the optimizer takes no more rows than this in one task anyway: a file
// beyond these sizes is refused before that work starts, with a message the user can act on,
// rather than left to run the worker out of memory.

export const MAX_LIST_FILE_BYTES = 64 * 1024 * 1024;
export const MAX_LIST_ROWS = 200_000;
/**
 * The most text the rows of one list file may hold together, in UTF-16 code units. A small
 * workbook can repeat one long shared string in every row; its rows are copied one by one when
 * the answer is handed to the page and again when they are saved. A text list cannot pass this:
 * every code unit of its rows comes from at least one byte of a file within the size limit.
 */
export const MAX_LIST_TEXT = 64 * 1024 * 1024;
/** Lines worth reading of a text list: a header, the most rows, and one more to see there are more. */
export const LIST_LINES_TO_READ = MAX_LIST_ROWS + 2;

/** What the lists of one file give: data rows, and the characters of all their cells. */
export interface ListSize {
  dataRows: number;
  text: number;
}

/** Refuses a list file too large to read, before it is decoded. */
export function check_list_file_size(fileName: string, bytes: number): void {
  if (bytes > MAX_LIST_FILE_BYTES) {
    throw new Error(`${fileName} is larger than 64 MiB, the limit for a list file. Split it into smaller files.`);
  }
}

/** Refuses a list file whose lists hold more rows or more text than the limits, all together. */
export function check_list_size(fileName: string, size: ListSize): void {
  if (size.dataRows > MAX_LIST_ROWS) {
    throw new Error(`${fileName} has more than 200,000 rows, the limit for a list file. Split it into smaller files.`);
  }
  check_list_text(fileName, size.text);
}

/** Refuses a file whose rows hold more text than the limit, all together. */
export function check_list_text(fileName: string, text: number): void {
  if (text > MAX_LIST_TEXT) {
    throw new Error(`${fileName} has more than 64 MiB of text in its rows, the limit for a list file. Split it into smaller files.`);
  }
}

/** The characters of the cells of rows read from text (rows of a workbook are counted as they are read). */
export function cells_text(rows: readonly (readonly string[])[]): number {
  let text = 0;
  for (const cells of rows) for (const cell of cells) text += cell.length;
  return text;
}

/** The workbook reader's stop for a list file: it reads no further than the rows and text that may be taken. */
export function list_size_limit(fileName: string): (size: ListSize) => void {
  return (size) => check_list_size(fileName, size);
}

/**
 * The workbook reader's stop for files whose rows have no limit of their own here (stock lots,
 * catalog values): it reads no further than the text that may be taken.
 */
export function list_text_limit(fileName: string): (size: ListSize) => void {
  return (size) => check_list_text(fileName, size.text);
}
