import { file_extension } from '../fileNames';
import { read_xlsx_cell_sheets } from '../xlsx/xlsxReader';
import { read_linear_table, type ImportSection, type LinearListResult, type RowSection } from './linearList';
import { read_sheet_lists, type SheetRole } from './sheetLists';
import { parse_table, table_from_rows } from './table';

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

function read_linear_lists(file: ImportFile): ImportAnswer {
  const { request } = file;
  const lists: { read: () => LinearListResult }[] =
    file.extension === 'xlsx'
      ? read_xlsx_cell_sheets(request.name, file.bytes).map((sheet) => ({
          read: () =>
            read_linear_table(
              table_from_rows(sheet.rows.map((row) => ({ values: row.cells, lineNumber: row.lineNumber })), 'XLSX'),
              request.section,
              sheet.sheetName,
            ),
        }))
      : [{ read: () => read_linear_table(parse_table(file.text), request.section, null) }];
  const rows = [];
  for (const list of lists) {
    const result = list.read();
    if (result.errors.length > 0) throw new Error(result.errors.join('\n'));
    rows.push(...result.rows);
  }
  if (rows.length === 0) throw new Error(no_rows_message(request.section));
  return { rows: numbered(rows), warnings: [] };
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
  const file: ImportFile = {
    request,
    bytes,
    text: new TextDecoder('utf-8').decode(bytes).replace(/^\uFEFF/, ''),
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
