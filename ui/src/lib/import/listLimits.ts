// A list file is held whole in the import worker and several times over while it is split into
// rows and checked, and the optimizer takes no more rows than this in one task anyway: a file
// beyond these sizes is refused before that work starts, with a message the user can act on,
// rather than left to run the worker out of memory.

export const MAX_LIST_FILE_BYTES = 64 * 1024 * 1024;
export const MAX_LIST_ROWS = 200_000;
/** Lines worth reading of a text list: a header, the most rows, and one more to see there are more. */
export const LIST_LINES_TO_READ = MAX_LIST_ROWS + 2;

/** Refuses a list file too large to read, before it is decoded. */
export function check_list_file_size(fileName: string, bytes: number): void {
  if (bytes > MAX_LIST_FILE_BYTES) {
    throw new Error(`${fileName} is larger than 64 MiB, the limit for a list file. Split it into smaller files.`);
  }
}

export function too_many_list_rows(fileName: string): Error {
  return new Error(`${fileName} has more than 200,000 rows, the limit for a list file. Split it into smaller files.`);
}

/** Refuses a list file whose lists hold more rows than the limit, all together. */
export function check_list_rows(fileName: string, rows: number): void {
  if (rows > MAX_LIST_ROWS) throw too_many_list_rows(fileName);
}

/** The workbook reader's stop for a list file: it reads no further than the rows that may be taken. */
export function list_row_limit(fileName: string) {
  return { dataRows: MAX_LIST_ROWS, tooMany: () => too_many_list_rows(fileName) };
}
