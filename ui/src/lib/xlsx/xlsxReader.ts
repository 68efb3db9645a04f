import { normalize_header } from '../text/header';
import { read_number } from '../text/numbers';
import {
  MAX_INFLATED_ENTRY_BYTES,
  entry_too_large,
  read_zip_directory,
  stream_zip_entry,
  type ZipDirectoryEntry,
} from '../zip/zipReader';
import { XmlDepthError, XmlStream, XmlSyntaxError, type XmlHandler } from './xmlStream';
import { decode_xstring } from './xstring';

/** One non-empty worksheet row: trimmed cell texts by column (missing columns are holes) and its 1-based position. */
export interface CellRow {
  cells: string[];
  lineNumber: number;
}

/** A worksheet as rows of cells, before any header is taken from it. */
export interface CellSheet {
  sheetName: string;
  rows: CellRow[];
  /** The characters (UTF-16 code units) of all its cells. */
  text: number;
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
  /**
   * Told, each time a row is kept, the data rows (each sheet's first row taken for its header)
   * and the characters of the cells of all sheets so far; it throws to stop reading as soon as
   * there are more than the caller takes. Shared strings are counted in every cell that shows
   * them, so a short workbook that repeats a long text is stopped too.
   */
  sizeLimit?: (size: { dataRows: number; text: number }) => void;
}

const RELATIONSHIPS_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
/** Excel's own grid: columns A to XFD, 1,048,576 rows. A file claiming more is not a worksheet. */
export const MAX_COLUMNS = 16384;
export const MAX_ROWS = 1048576;
/**
 * The most sheets a workbook may list. Office programs stop at a few thousand; a small hostile
 * workbook.xml could list millions, each read and kept.
 */
const MAX_SHEETS = 10_000;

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
    private readonly fileName: string,
    private readonly bytes: Uint8Array,
    private readonly options: XlsxReadOptions,
  ) {
    this.directory = read_zip_directory(bytes);
  }

  /**
   * A part read as a stream of elements and text, so that memory follows what the handler keeps
   * rather than the size of the XML. Returns its inflated size, or null when the part does not
   * exist; more than `limit` bytes fail as too large.
   */
  stream(path: string, handler: XmlHandler, limit = MAX_INFLATED_ENTRY_BYTES): number | null {
    const entry = this.directory.get(path);
    if (!entry) return null;
    const stream = new XmlStream(path, handler);
    let size: number;
    try {
      size = stream_zip_entry(this.bytes, entry, (piece) => stream.write(piece), limit);
      stream.end();
    } catch (error) {
      if (error instanceof XmlSyntaxError && this.options.xmlFailure === 'generic') throw new Error('XLSX XML could not be parsed.');
      if (error instanceof XmlDepthError) throw new Error(`${this.fileName} could not be read: XLSX part ${error.message}`);
      throw error;
    }
    return size;
  }
}

/** Which namespace each prefix is bound to at the element being read, for attributes named by namespace. */
class PrefixScopes {
  private readonly scopes: Array<Map<string, string> | null> = [];

  open(attributes: Readonly<Record<string, string>>): void {
    let declared: Map<string, string> | null = null;
    for (const name in attributes) {
      if (name.startsWith('xmlns:')) (declared ??= new Map()).set(name.slice(6), attributes[name]!);
    }
    this.scopes.push(declared);
  }

  close(): void {
    this.scopes.pop();
  }

  /** The value of the attribute with this local name in this namespace, whatever its prefix. */
  attribute(attributes: Readonly<Record<string, string>>, namespace: string, local: string): string | undefined {
    for (const name in attributes) {
      const colon = name.indexOf(':');
      if (colon < 0 || name.slice(colon + 1) !== local) continue;
      if (this.namespace(name.slice(0, colon)) === namespace) return attributes[name];
    }
    return undefined;
  }

  private namespace(prefix: string): string | undefined {
    for (let i = this.scopes.length - 1; i >= 0; i -= 1) {
      const bound = this.scopes[i]?.get(prefix);
      if (bound !== undefined) return bound;
    }
    return undefined;
  }
}

interface WorkbookSheet {
  /** The name the workbook gives, or empty. */
  name: string;
  /** The relationship id that names its part, or empty. */
  id: string;
}

/** The `sheet` elements of the workbook, at any depth, in document order. */
class WorkbookSheetsReader implements XmlHandler {
  readonly sheets: WorkbookSheet[] = [];
  private readonly prefixes = new PrefixScopes();

  constructor(private readonly fileName: string) {}

  open(name: string, attributes: Readonly<Record<string, string>>): void {
    this.prefixes.open(attributes);
    if (name !== 'sheet') return;
    if (this.sheets.length === MAX_SHEETS) {
      throw new Error(`${this.fileName} could not be read: its workbook lists more than ${MAX_SHEETS.toLocaleString('en-US')} sheets.`);
    }
    this.sheets.push({
      name: attributes.name ?? '',
      id: attributes['r:id'] || attributes.id || this.prefixes.attribute(attributes, RELATIONSHIPS_NS, 'id') || '',
    });
  }

  close(): void {
    this.prefixes.close();
  }

  text(): void {}
}

/**
 * The targets of the relationships that sheets name: a target that begins with "/" loses the
 * slash, any other is taken below xl/. The rest are passed over, so a part that lists millions
 * keeps nothing of them.
 */
class RelationshipsReader implements XmlHandler {
  readonly targets = new Map<string, string>();

  constructor(private readonly wanted: ReadonlySet<string>) {}

  open(name: string, attributes: Readonly<Record<string, string>>): void {
    if (name !== 'Relationship') return;
    const id = attributes.Id ?? '';
    if (!this.wanted.has(id)) return;
    const target = attributes.Target ?? '';
    this.targets.set(id, target.startsWith('/') ? target.slice(1) : `xl/${target}`);
  }

  close(): void {}

  text(): void {}
}

/**
 * The `rPh` element: a phonetic reading of text typed through an input method, which spreadsheet
 * programs keep beside the text but do not show as part of it.
 */
const PHONETIC_READING = 'rPh';

/**
 * The text of the first element of one name among the elements it is shown, or of every such
 * element when `every`; the text of elements nested inside it counts too. With `decode`, each
 * element's text is decoded as a whole once it ends, so an escape split into several pieces of
 * text is still read, and one spread over two elements is not. Elements inside a `passOver`
 * element are not looked at.
 */
class ElementText {
  private depth = 0;
  private passOverDepth = 0;
  private done = false;
  private current = '';
  text = '';

  constructor(
    private readonly name: string,
    private readonly every = false,
    private readonly decode?: (text: string) => string,
    private readonly passOver?: string,
  ) {}

  get found(): boolean {
    return this.depth > 0 || this.done;
  }

  get inside(): boolean {
    return this.depth > 0;
  }

  open(name: string): void {
    if (this.depth > 0) this.depth += 1;
    else if (this.passOverDepth > 0 || name === this.passOver) this.passOverDepth += 1;
    else if (name === this.name && (this.every || !this.done)) this.depth = 1;
  }

  close(): void {
    if (this.passOverDepth > 0) this.passOverDepth -= 1;
    else if (this.depth > 0) {
      this.depth -= 1;
      if (this.depth === 0) {
        this.done = true;
        this.text += this.decode ? this.decode(this.current) : this.current;
        this.current = '';
      }
    }
  }

  add(text: string): void {
    if (this.depth > 0) this.current += text;
  }
}

/**
 * Each `si` item's text is the text of all its `t` elements joined (rich text comes as several
 * runs), each run's character escapes decoded; phonetic readings are left out.
 */
class SharedStringsReader implements XmlHandler {
  readonly strings: string[] = [];
  private item: ElementText | null = null;
  private depth = 0;

  open(name: string): void {
    if (this.item) {
      this.depth += 1;
      this.item.open(name);
    } else if (name === 'si') {
      this.item = new ElementText('t', true, decode_xstring, PHONETIC_READING);
      this.depth = 0;
    }
  }

  close(): void {
    if (!this.item) return;
    if (this.depth === 0) {
      this.strings.push(this.item.text);
      this.item = null;
      return;
    }
    this.depth -= 1;
    this.item.close();
  }

  text(text: string): void {
    this.item?.add(text);
  }
}

/**
 * One cell being read. Its text is, for an inline string, the text of all `t` elements of its
 * first `is` element (else of its first `t` element), with their character escapes decoded and
 * phonetic readings left out; for any other type, the text of its first `v` element, which for
 * type `s` is an index into the shared strings.
 */
class CellReader {
  private depth = 0;
  private readonly v = new ElementText('v');
  private readonly t = new ElementText('t', false, decode_xstring, PHONETIC_READING);
  private readonly inline = new ElementText('is');
  private readonly inlineRuns = new ElementText('t', true, decode_xstring, PHONETIC_READING);

  constructor(
    readonly column: number,
    private readonly type: string | undefined,
  ) {}

  open(name: string): void {
    this.depth += 1;
    this.v.open(name);
    this.t.open(name);
    // The runs are looked for inside the first `is` only, not in the `is` element itself.
    if (this.inline.inside) this.inlineRuns.open(name);
    this.inline.open(name);
  }

  /** Closes an element inside the cell; false when it is the cell's own end. */
  close(): boolean {
    if (this.depth === 0) return false;
    this.depth -= 1;
    this.v.close();
    this.t.close();
    this.inlineRuns.close();
    this.inline.close();
    return true;
  }

  text(text: string): void {
    this.v.add(text);
    this.t.add(text);
    this.inlineRuns.add(text);
  }

  value(strings: readonly string[]): string {
    if (this.type === 'inlineStr') return this.inline.found ? this.inlineRuns.text : this.t.text;
    const value = this.v.text;
    if (this.type === 's') {
      // An empty value is an empty cell, not the first shared string.
      if (value.trim() === '') return '';
      const index = read_number(value);
      return Number.isInteger(index) && index >= 0 && index < strings.length ? strings[index]! : '';
    }
    // A formula's string result (type str) is taken as parsed: its entities are resolved once.
    return value;
  }
}

/** The rows of one worksheet, read element by element; rows whose cells are all empty are dropped. */
class WorksheetReader implements XmlHandler {
  readonly rows: CellRow[] = [];
  /** The characters of the cells of the rows kept. */
  keptText = 0;
  private rowText = 0;
  private rowCount = 0;
  private rowDepth = 0;
  private cells: string[] | null = null;
  private cell: CellReader | null = null;

  constructor(
    private readonly sheetName: string,
    private readonly strings: readonly string[],
    /** Told the count of rows and characters kept each time a row is kept. */
    private readonly onRowKept: (rows: number, text: number) => void,
  ) {}

  open(name: string, attributes: Readonly<Record<string, string>>): void {
    if (this.cell) {
      this.cell.open(name);
      return;
    }
    if (name === 'row') {
      if (this.rowDepth === 0) {
        this.rowCount += 1;
        if (this.rowCount > MAX_ROWS) throw new Error(`XLSX worksheet ${this.sheetName} has too many rows.`);
        this.cells = [];
        this.rowText = 0;
      }
      this.rowDepth += 1;
    } else if (name === 'c' && this.cells) {
      this.cell = new CellReader(column_index(attributes.r ?? ''), attributes.t);
    }
  }

  close(name: string): void {
    if (this.cell) {
      if (this.cell.close()) return;
      // A later cell in the same column replaces an earlier one.
      const text = this.cell.value(this.strings).trim();
      this.rowText += text.length - (this.cells![this.cell.column]?.length ?? 0);
      this.cells![this.cell.column] = text;
      this.cell = null;
      return;
    }
    if (name !== 'row' || this.rowDepth === 0) return;
    this.rowDepth -= 1;
    if (this.rowDepth > 0) return;
    const cells = this.cells!;
    this.cells = null;
    if (this.rowText > 0) {
      this.rows.push({ cells, lineNumber: this.rows.length + 1 });
      this.keptText += this.rowText;
      this.onRowKept(this.rows.length, this.keptText);
    }
  }

  text(text: string): void {
    this.cell?.text(text);
  }
}

/** Every worksheet of the workbook that has a non-empty row, as raw rows of cells. */
export function read_xlsx_cell_sheets(
  fileName: string,
  bytes: Uint8Array,
  options: XlsxReadOptions = {},
): CellSheet[] {
  const workbookPackage = new WorkbookPackage(fileName, bytes, options);
  const workbook = new WorkbookSheetsReader(fileName);
  if (workbookPackage.stream('xl/workbook.xml', workbook) === null) throw new Error(`${fileName} is missing an XLSX workbook.`);
  const relationships = new RelationshipsReader(new Set(workbook.sheets.map((sheet) => sheet.id).filter((id) => id !== '')));
  workbookPackage.stream('xl/_rels/workbook.xml.rels', relationships);
  const targets = relationships.targets;
  const sharedStrings = new SharedStringsReader();
  workbookPackage.stream('xl/sharedStrings.xml', sharedStrings);

  // Sheet entries may all name one part: each part is inflated and read once, while every sheet
  // that shows it counts its size again, so what the callers get stays within the one limit.
  const parts = new Map<string, { rows: CellRow[]; size: number; text: number }>();
  let sheetBytesLeft = MAX_INFLATED_ENTRY_BYTES;
  let dataRows = 0;
  let text = 0;
  const sizeLimit = options.sizeLimit;
  const check_size = (rows: number, sheetText: number) => {
    sizeLimit?.({ dataRows: dataRows + Math.max(0, rows - 1), text: text + sheetText });
  };
  const sheets: CellSheet[] = [];
  workbook.sheets.forEach((sheet, index) => {
    const sheetName = sheet.name || `Sheet ${index + 1}`;
    const id = sheet.id;
    const path = (id && targets.get(id)) || `xl/worksheets/sheet${index + 1}.xml`;
    let part = parts.get(path);
    if (part === undefined) {
      const reader = new WorksheetReader(sheetName, sharedStrings.strings, check_size);
      const size = workbookPackage.stream(path, reader, sheetBytesLeft);
      if (size === null) return;
      part = { rows: reader.rows, size, text: reader.keptText };
      parts.set(path, part);
    } else if (part.size > sheetBytesLeft) {
      throw entry_too_large(path);
    }
    sheetBytesLeft -= part.size;
    check_size(part.rows.length, part.text);
    dataRows += Math.max(0, part.rows.length - 1);
    text += part.text;
    if (part.rows.length > 0) sheets.push({ sheetName, rows: part.rows, text: part.text });
  });
  return sheets;
}

/** A non-empty sheet as a table: its first row names the columns. */
export function sheet_table(fileName: string, { sheetName, rows }: CellSheet): SheetTable {
  const [headerRow, ...dataRows] = rows;
  return {
    fileName,
    format: 'xlsx',
    sheetName,
    headers: Array.from(headerRow!.cells, (cell) => normalize_header(cell ?? '')),
    rows: dataRows.map((row, position) => ({ cells: row.cells, lineNumber: position + 2, sheetName })),
  };
}

export function read_xlsx_sheets(fileName: string, bytes: Uint8Array, options: XlsxReadOptions = {}): SheetTable[] {
  return read_xlsx_cell_sheets(fileName, bytes, options).map((sheet) => sheet_table(fileName, sheet));
}
