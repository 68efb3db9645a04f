import { normalize_header } from '../text/header';
import { read_zip_directory, read_zip_entry, type ZipDirectoryEntry } from '../zip/zipReader';
import { descendants, first_descendant, parse_xml, text_of, type Document, type Element } from './xml';

/** One non-empty worksheet row: trimmed cell texts by column (missing columns are holes) and its 1-based position. */
export interface CellRow {
  cells: string[];
  lineNumber: number;
}

/** A worksheet as rows of cells, before any header is taken from it. */
export interface CellSheet {
  sheetName: string;
  rows: CellRow[];
}

export interface SheetRow {
  cells: string[];
  lineNumber: number;
  sheetName: string;
}

export interface SheetTable {
  fileName: string;
  format: 'xlsx';
  sheetName: string;
  headers: string[];
  rows: SheetRow[];
}

export interface XlsxReadOptions {
  /** The page's main script reports unparsable XML with one fixed sentence; the workers give the parser's text. */
  xmlFailure?: 'parser' | 'generic';
}

const RELATIONSHIPS_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
/** Excel's own grid: columns A to XFD, 1,048,576 rows. A file claiming more is not a worksheet. */
export const MAX_COLUMNS = 16384;
export const MAX_ROWS = 1048576;

const utf8 = new TextDecoder('utf-8');

/** Column index of the letters that start a cell reference (A = 0, Z = 25, AA = 26); A when there are none. */
export function column_index(reference: string): number {
  const letters = /^[A-Za-z]*/.exec(reference)![0].toUpperCase();
  let index = 0;
  for (const letter of letters) {
    index = index * 26 + (letter.charCodeAt(0) - 64);
    if (index > MAX_COLUMNS) throw new Error(`XLSX cell reference ${reference} is outside the worksheet.`);
  }
  return Math.max(0, index - 1);
}

class WorkbookPackage {
  private readonly directory: Map<string, ZipDirectoryEntry>;

  constructor(
    private readonly bytes: Uint8Array,
    private readonly options: XlsxReadOptions,
  ) {
    this.directory = read_zip_directory(bytes);
  }

  has(path: string): boolean {
    return this.directory.has(path);
  }

  xml(path: string): Document | null {
    const entry = this.directory.get(path);
    if (!entry) return null;
    const text = utf8.decode(read_zip_entry(this.bytes, entry));
    if (this.options.xmlFailure !== 'generic') return parse_xml(text);
    try {
      return parse_xml(text);
    } catch {
      throw new Error('XLSX XML could not be parsed.');
    }
  }
}

function relationship_targets(rels: Document | null): Map<string, string> {
  const targets = new Map<string, string>();
  if (!rels) return targets;
  for (const relationship of descendants(rels, 'Relationship')) {
    const id = relationship.getAttribute('Id') ?? '';
    const target = relationship.getAttribute('Target') ?? '';
    targets.set(id, target.startsWith('/') ? target.slice(1) : `xl/${target}`);
  }
  return targets;
}

function shared_strings(doc: Document | null): string[] {
  if (!doc) return [];
  return descendants(doc, 'si').map((item) => descendants(item, 't').map(text_of).join(''));
}

function cell_text(cell: Element, strings: readonly string[]): string {
  const type = cell.getAttribute('t');
  if (type === 'inlineStr') {
    // Rich inline text comes as several runs; the cell's text is all of them.
    const inline = first_descendant(cell, 'is');
    return inline ? descendants(inline, 't').map(text_of).join('') : text_of(first_descendant(cell, 't'));
  }
  const value = text_of(first_descendant(cell, 'v'));
  if (type === 's') {
    const index = Number(value.trim());
    return Number.isInteger(index) && index >= 0 && index < strings.length ? strings[index]! : '';
  }
  // A formula's string result (type str) is taken as parsed: its entities are resolved once.
  return value;
}

function read_cell_rows(sheet: Document, sheetName: string, strings: readonly string[]): CellRow[] {
  const rowElements = descendants(sheet, 'row');
  if (rowElements.length > MAX_ROWS) throw new Error(`XLSX worksheet ${sheetName} has too many rows.`);
  const rows: CellRow[] = [];
  for (const rowElement of rowElements) {
    const cells: string[] = [];
    for (const cell of descendants(rowElement, 'c')) {
      cells[column_index(cell.getAttribute('r') ?? '')] = cell_text(cell, strings).trim();
    }
    if (cells.some((text) => text !== '')) rows.push({ cells, lineNumber: rows.length + 1 });
  }
  return rows;
}

/** Every worksheet of the workbook that has a non-empty row, as raw rows of cells. */
export function read_xlsx_cell_sheets(
  fileName: string,
  bytes: Uint8Array,
  options: XlsxReadOptions = {},
): CellSheet[] {
  const workbookPackage = new WorkbookPackage(bytes, options);
  const workbook = workbookPackage.xml('xl/workbook.xml');
  if (!workbook) throw new Error(`${fileName} is missing an XLSX workbook.`);
  const targets = relationship_targets(workbookPackage.xml('xl/_rels/workbook.xml.rels'));
  const strings = shared_strings(workbookPackage.xml('xl/sharedStrings.xml'));

  const sheets: CellSheet[] = [];
  descendants(workbook, 'sheet').forEach((sheetElement, index) => {
    const sheetName = sheetElement.getAttribute('name') || `Sheet ${index + 1}`;
    const id =
      sheetElement.getAttribute('r:id') ||
      sheetElement.getAttribute('id') ||
      sheetElement.getAttributeNS(RELATIONSHIPS_NS, 'id') ||
      '';
    const path = (id && targets.get(id)) || `xl/worksheets/sheet${index + 1}.xml`;
    if (!workbookPackage.has(path)) return;
    const rows = read_cell_rows(workbookPackage.xml(path)!, sheetName, strings);
    if (rows.length > 0) sheets.push({ sheetName, rows });
  });
  return sheets;
}

export function read_xlsx_sheets(fileName: string, bytes: Uint8Array, options: XlsxReadOptions = {}): SheetTable[] {
  return read_xlsx_cell_sheets(fileName, bytes, options).map(({ sheetName, rows }) => {
    const [headerRow, ...dataRows] = rows;
    return {
      fileName,
      format: 'xlsx',
      sheetName,
      headers: Array.from(headerRow!.cells, (cell) => normalize_header(cell ?? '')),
      rows: dataRows.map((row, position) => ({ cells: row.cells, lineNumber: position + 2, sheetName })),
    };
  });
}
