import { append } from '../arrays';
import { file_extension } from '../fileNames';
import { decode_list_text } from '../text/decode';
import { read_xlsx_cell_sheets } from '../xlsx/xlsxReader';
import {
  read_linear_table,
  type ImportSection,
  type LinearListResult,
  type ListRow,
  type RowSection,
} from './linearList';
import { LIST_LINES_TO_READ, cells_text, check_list_file_size, check_list_size, list_size_limit } from './listLimits';
import { read_sheet_lists, type SheetRole } from './sheetLists';
import { parse_table, table_from_rows, type Table } from './table';

/** One file handed to the import worker. */
export interface ImportRequest {
  name: string;
  bytes: Uint8Array | ArrayBuffer | readonly number[];
  kind: '1d' | '2d';
  unit: string;
  section: ImportSection;
}

export interface ImportedRow {
  id: string;
  section: RowSection;
  position: number;
  data: object;
}

export type ImportAnswer =
  | { rows: ImportedRow[]; warnings: string[] }
  | { rows: []; warnings: []; linearReport: unknown }
  | { rows: []; warnings: []; report: unknown; nc1Preview?: unknown }
  | { error: string };

/** What a drawing reader is given: the request with its bytes and its text (UTF-8, without a byte-order mark). */
export interface ImportFile {
  request: ImportRequest;
  bytes: Uint8Array;
  text: string;
  extension: string;
}

/**
 * Readers of the file kinds that are not lists. Each returns the answer's extra keys (for example
 * `{ linearReport }` or `{ report, nc1Preview }`); the dispatch adds the empty `rows` and `warnings`.
 */
export interface DrawingReaders {
  /** Member drawings for a linear task: "dxf", "nc1", "nc", "dstv". */
  linear?: (file: ImportFile) => { linearReport: unknown };
  /** Outlines for a sheet task: "dxf", "nc", "nc1", read for the given default role. */
  sheet?: (file: ImportFile, defaultRole: SheetRole) => { report: unknown; nc1Preview?: unknown };
}

const utf8 = new TextDecoder('utf-8');

export const LINEAR_DRAWING_EXTENSIONS: readonly string[] = ['dxf', 'nc1', 'nc', 'dstv'];
export const SHEET_DRAWING_EXTENSIONS: readonly string[] = ['dxf', 'nc', 'nc1'];

function as_bytes(bytes: ImportRequest['bytes']): Uint8Array {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  return Uint8Array.from(bytes);
}

function no_rows_message(section: ImportSection): string {
  if (section === 'stock') return 'No stock rows were found in the import.';
  if (section === 'parts') return 'No cut rows were found in the import.';
  return 'No parts or stock rows were found in the import.';
}

function numbered<T extends { id: string; section: RowSection; data: object }>(rows: readonly T[]): ImportedRow[] {
  return rows.map((row, position) => ({ id: row.id, section: row.section, position, data: row.data }));
}

interface LinearList {
  /** The workbook sheet the list comes from; null for a text file. */
  sheetName: string | null;
  result: LinearListResult;
}

/** The tables of a list file, each with the characters of its cells. */
function linear_tables(file: ImportFile, warnings: string[]): { sheetName: string | null; table: Table; text: number }[] {
  const { request } = file;
  if (file.extension !== 'xlsx') {
    const decoded = decode_list_text(request.name, file.bytes);
    if (decoded.warning) warnings.push(decoded.warning);
    const table = parse_table(decoded.text, LIST_LINES_TO_READ);
    return [{ sheetName: null, table, text: cells_text(table.rows.map((row) => row.values)) }];
  }
  const sheets = read_xlsx_cell_sheets(request.name, file.bytes, { sizeLimit: list_size_limit(request.name) });
  return sheets.map((sheet) => {
    const rows = sheet.rows.map((row) => ({ values: row.cells, lineNumber: row.lineNumber }));
    return { sheetName: sheet.sheetName, table: table_from_rows(rows, 'XLSX'), text: sheet.text };
  });
}

function linear_lists(file: ImportFile, warnings: string[]): LinearList[] {
  const { request } = file;
  check_list_file_size(request.name, file.bytes.length);
  const tables = linear_tables(file, warnings);
  // A sheet whose first row reads as data has no header row: that row counts too.
  check_list_size(request.name, {
    dataRows: tables.reduce((sum, { table }) => sum + table.rows.length, 0),
    text: tables.reduce((sum, { text }) => sum + text, 0),
  });
  return tables.map(({ sheetName, table }) => ({ sheetName, result: read_linear_table(table, request.section, sheetName) }));
}

/**
 * Reads every list of the file. A list with errors refuses the whole import, except a workbook
 * sheet that holds no part or stock table at all (notes, a logo) while another sheet gives
 * rows: that sheet is skipped with a warning naming it.
 */
function read_linear_lists(file: ImportFile): ImportAnswer {
  const { request } = file;
  const warnings: string[] = [];
  const lists = linear_lists(file, warnings);
  const failing = lists.find((list) => list.result.errors.length > 0 && list.result.recognised);
  if (failing) throw new Error(failing.result.errors.join('\n'));
  const rows: ListRow[] = [];
  for (const list of lists) append(rows, list.result.rows);
  const unrecognised = lists.filter((list) => list.result.errors.length > 0);
  if (rows.length === 0) {
    const first = unrecognised[0];
    throw new Error(first ? first.result.errors.join('\n') : no_rows_message(request.section));
  }
  for (const list of unrecognised) {
    warnings.push(`${request.name} sheet ${list.sheetName} was skipped: it holds no recognisable part or stock table.`);
  }
  return { rows: numbered(rows), warnings };
}

function read_sheet_task_lists(file: ImportFile, defaultRole: SheetRole): ImportAnswer {
  const { request } = file;
  const read = read_sheet_lists(request.name, file.bytes, request.unit, defaultRole);
  const rows = [
    ...read.parts.map((data) => ({ id: data.id, section: 'parts' as const, data })),
    ...read.stock.map((data) => ({ id: data.id, section: 'stock' as const, data })),
  ];
  return { rows: numbered(rows), warnings: read.warnings };
}

/**
 * Answers one import request: drawings go to their readers, everything else is read as a list.
 * Failures are thrown; the worker turns them into the `error` answer.
 */
export function import_file(request: ImportRequest, drawings: DrawingReaders = {}): ImportAnswer {
  const bytes = as_bytes(request.bytes);
  let text: string | null = null;
  const file: ImportFile = {
    request,
    bytes,
    // Only drawings need the text as such; lists are decoded by their readers.
    get text() {
      text ??= utf8.decode(bytes).replace(/^\uFEFF/, '');
      return text;
    },
    extension: file_extension(request.name),
  };
  if (request.kind === '1d') {
    if (LINEAR_DRAWING_EXTENSIONS.includes(file.extension)) {
      if (!drawings.linear) throw new Error(`${request.name} cannot be read: drawing import is not available.`);
      return { rows: [], warnings: [], ...drawings.linear(file) };
    }
    return read_linear_lists(file);
  }
  const defaultRole: SheetRole = request.section === 'stock' ? 'stock' : 'part';
  if (SHEET_DRAWING_EXTENSIONS.includes(file.extension)) {
    if (!drawings.sheet) throw new Error(`${request.name} cannot be read: drawing import is not available.`);
    return { rows: [], warnings: [], ...drawings.sheet(file, defaultRole) };
  }
  return read_sheet_task_lists(file, defaultRole);
}

/** The answer for a failure: the error's kind, a colon, a blank and its message. */
export function error_answer(error: unknown): { error: string } {
  if (error instanceof Error) return { error: `${error.name}: ${error.message}` };
  return { error: `Error: ${String(error)}` };
}
