import { number_text } from '../text/numbers';
import { write_zip, type ZipEntryToWrite } from '../zip/zipWriter';
import { drop_xml_forbidden, escape_xml } from './xml';
import { encode_xstring } from './xstring';

export type CellValue = number | boolean | string | null;

export interface WorkbookSheet {
  name: string;
  headers: string[];
  rows: CellValue[][];
}

/** Data rows one worksheet can hold below its header row. */
export const MAX_DATA_ROWS = 1048575;
const MAX_SHEET_NAME = 31;
const WIDTH_SAMPLE_ROWS = 500;

const DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const MAIN_NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
const DOC_RELS_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const PACKAGE_RELS_NS = 'http://schemas.openxmlformats.org/package/2006/relationships';
const CONTENT_TYPES_NS = 'http://schemas.openxmlformats.org/package/2006/content-types';
const REL_TYPE = {
  officeDocument: `${DOC_RELS_NS}/officeDocument`,
  coreProperties: 'http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties',
  extendedProperties: `${DOC_RELS_NS}/extended-properties`,
  worksheet: `${DOC_RELS_NS}/worksheet`,
  styles: `${DOC_RELS_NS}/styles`,
};
const CONTENT_TYPE = {
  relationships: 'application/vnd.openxmlformats-package.relationships+xml',
  xml: 'application/xml',
  workbook: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml',
  styles: 'application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml',
  coreProperties: 'application/vnd.openxmlformats-package.core-properties+xml',
  extendedProperties: 'application/vnd.openxmlformats-officedocument.extended-properties+xml',
  worksheet: 'application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml',
};

/** Column letters of a 0-based column index: 0 → A, 25 → Z, 26 → AA. */
export function column_letters(index: number): string {
  let letters = '';
  for (let n = index + 1; n > 0; n = Math.floor((n - 1) / 26)) {
    letters = String.fromCharCode(65 + ((n - 1) % 26)) + letters;
  }
  return letters;
}

/** Cuts a name to `length` UTF-16 units without splitting a surrogate pair. */
function cut(text: string, length: number): string {
  if (text.length <= length) return text;
  const code = text.charCodeAt(length - 1);
  return text.slice(0, code >= 0xd800 && code <= 0xdbff ? length - 1 : length);
}

function clean_sheet_name(name: string, position: number): string {
  const cleaned = cut(drop_xml_forbidden(name).replace(/[\\/*?:[\]]/g, ' ').trim(), MAX_SHEET_NAME);
  return cleaned === '' ? `Sheet ${position}` : cleaned;
}

function unique_sheet_name(base: string, taken: Set<string>): string {
  let name = base;
  for (let suffix = 2; taken.has(name.toLowerCase()); suffix += 1) {
    const ending = ` ${suffix}`;
    name = cut(base, MAX_SHEET_NAME - ending.length) + ending;
  }
  taken.add(name.toLowerCase());
  return name;
}

function value_text(value: CellValue | undefined): string {
  if (value === null || value === undefined) return '';
  return typeof value === 'number' ? number_text(value) : String(value);
}

function cell_xml(reference: string, value: CellValue | undefined, style: string): string {
  if (typeof value === 'number' && Number.isFinite(value)) {
    return `<c r="${reference}"${style}><v>${number_text(value)}</v></c>`;
  }
  if (typeof value === 'boolean') return `<c r="${reference}"${style} t="b"><v>${value ? 1 : 0}</v></c>`;
  // Control characters, CR and text that reads like a character escape are written as escapes,
  // so that spreadsheet programs and the import show the text as it was.
  const text = escape_xml(encode_xstring(value_text(value)));
  return `<c r="${reference}"${style} t="inlineStr"><is><t xml:space="preserve">${text}</t></is></c>`;
}

function column_widths(sheet: WorkbookSheet): number[] {
  return sheet.headers.map((header, column) => {
    let longest = header.length;
    const sampled = Math.min(sheet.rows.length, WIDTH_SAMPLE_ROWS);
    for (let row = 0; row < sampled; row += 1) {
      longest = Math.max(longest, value_text(sheet.rows[row]![column]).length);
    }
    return Math.min(45, Math.max(10, longest + 2));
  });
}

function worksheet_xml(sheet: WorkbookSheet): string {
  const columnCount = sheet.headers.length;
  const lastColumn = column_letters(Math.max(0, columnCount - 1));
  const lastRow = sheet.rows.length + 1;
  const parts: string[] = [
    DECLARATION,
    `<worksheet xmlns="${MAIN_NS}" xmlns:r="${DOC_RELS_NS}">`,
    `<dimension ref="A1:${lastColumn}${lastRow}"/>`,
    '<sheetViews><sheetView workbookViewId="0">',
    '<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>',
    '</sheetView></sheetViews>',
  ];
  if (columnCount > 0) {
    parts.push('<cols>');
    column_widths(sheet).forEach((width, column) => {
      parts.push(`<col min="${column + 1}" max="${column + 1}" width="${width}" customWidth="1"/>`);
    });
    parts.push('</cols>');
  }
  const letters = sheet.headers.map((_, column) => column_letters(column));
  parts.push('<sheetData><row r="1">');
  sheet.headers.forEach((header, column) => parts.push(cell_xml(`${letters[column]}1`, header, ' s="1"')));
  parts.push('</row>');
  sheet.rows.forEach((row, index) => {
    const rowNumber = index + 2;
    let xml = `<row r="${rowNumber}">`;
    for (let column = 0; column < columnCount; column += 1) {
      xml += cell_xml(`${letters[column]}${rowNumber}`, row[column], '');
    }
    parts.push(`${xml}</row>`);
  });
  parts.push('</sheetData>', `<autoFilter ref="A1:${lastColumn}1"/>`, '</worksheet>');
  return parts.join('');
}

function content_types_xml(sheetCount: number): string {
  let xml = `${DECLARATION}<Types xmlns="${CONTENT_TYPES_NS}">`;
  xml += `<Default Extension="rels" ContentType="${CONTENT_TYPE.relationships}"/>`;
  xml += `<Default Extension="xml" ContentType="${CONTENT_TYPE.xml}"/>`;
  xml += `<Override PartName="/xl/workbook.xml" ContentType="${CONTENT_TYPE.workbook}"/>`;
  xml += `<Override PartName="/xl/styles.xml" ContentType="${CONTENT_TYPE.styles}"/>`;
  xml += `<Override PartName="/docProps/core.xml" ContentType="${CONTENT_TYPE.coreProperties}"/>`;
  xml += `<Override PartName="/docProps/app.xml" ContentType="${CONTENT_TYPE.extendedProperties}"/>`;
  for (let n = 1; n <= sheetCount; n += 1) {
    xml += `<Override PartName="/xl/worksheets/sheet${n}.xml" ContentType="${CONTENT_TYPE.worksheet}"/>`;
  }
  return `${xml}</Types>`;
}

function package_rels_xml(): string {
  return (
    `${DECLARATION}<Relationships xmlns="${PACKAGE_RELS_NS}">` +
    `<Relationship Id="rId1" Type="${REL_TYPE.officeDocument}" Target="xl/workbook.xml"/>` +
    `<Relationship Id="rId2" Type="${REL_TYPE.coreProperties}" Target="docProps/core.xml"/>` +
    `<Relationship Id="rId3" Type="${REL_TYPE.extendedProperties}" Target="docProps/app.xml"/>` +
    '</Relationships>'
  );
}

function core_xml(time: Date): string {
  const stamp = time.toISOString();
  return (
    `${DECLARATION}<cp:coreProperties` +
    ' xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties"' +
    ' xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/"' +
    ' xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">' +
    '<dc:creator>Trevamorix</dc:creator><cp:lastModifiedBy>Trevamorix</cp:lastModifiedBy>' +
    `<dcterms:created xsi:type="dcterms:W3CDTF">${stamp}</dcterms:created>` +
    `<dcterms:modified xsi:type="dcterms:W3CDTF">${stamp}</dcterms:modified>` +
    '</cp:coreProperties>'
  );
}

function app_xml(): string {
  return (
    `${DECLARATION}<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"` +
    ' xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">' +
    '<Application>Trevamorix</Application></Properties>'
  );
}

function workbook_xml(names: readonly string[]): string {
  const sheets = names
    .map((name, index) => `<sheet name="${escape_xml(name)}" sheetId="${index + 1}" r:id="rId${index + 1}"/>`)
    .join('');
  return `${DECLARATION}<workbook xmlns="${MAIN_NS}" xmlns:r="${DOC_RELS_NS}"><sheets>${sheets}</sheets></workbook>`;
}

function workbook_rels_xml(sheetCount: number): string {
  let xml = `${DECLARATION}<Relationships xmlns="${PACKAGE_RELS_NS}">`;
  for (let n = 1; n <= sheetCount; n += 1) {
    xml += `<Relationship Id="rId${n}" Type="${REL_TYPE.worksheet}" Target="worksheets/sheet${n}.xml"/>`;
  }
  xml += `<Relationship Id="rId${sheetCount + 1}" Type="${REL_TYPE.styles}" Target="styles.xml"/>`;
  return `${xml}</Relationships>`;
}

function styles_xml(): string {
  return (
    `${DECLARATION}<styleSheet xmlns="${MAIN_NS}">` +
    '<fonts count="2">' +
    '<font><sz val="11"/><name val="Calibri"/></font>' +
    '<font><b/><sz val="11"/><color rgb="FFFFFFFF"/><name val="Calibri"/></font>' +
    '</fonts>' +
    '<fills count="3">' +
    '<fill><patternFill patternType="none"/></fill>' +
    '<fill><patternFill patternType="gray125"/></fill>' +
    '<fill><patternFill patternType="solid"><fgColor rgb="FF0F766E"/><bgColor indexed="64"/></patternFill></fill>' +
    '</fills>' +
    '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>' +
    '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>' +
    '<cellXfs count="2">' +
    '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>' +
    '<xf numFmtId="0" fontId="1" fillId="2" borderId="0" xfId="0" applyFont="1" applyFill="1"/>' +
    '</cellXfs>' +
    '</styleSheet>'
  );
}

export function write_xlsx(sheets: readonly WorkbookSheet[], time: Date = new Date()): Uint8Array {
  if (sheets.length === 0) throw new Error('Excel export requires at least one worksheet.');
  const taken = new Set<string>();
  const names = sheets.map((sheet, index) => {
    const cleaned = clean_sheet_name(sheet.name, index + 1);
    if (sheet.rows.length > MAX_DATA_ROWS) throw new Error(`${cleaned} exceeds Excel's worksheet row limit.`);
    return unique_sheet_name(cleaned, taken);
  });
  const entries: ZipEntryToWrite[] = [
    { name: '[Content_Types].xml', data: content_types_xml(sheets.length) },
    { name: '_rels/.rels', data: package_rels_xml() },
    { name: 'docProps/core.xml', data: core_xml(time) },
    { name: 'docProps/app.xml', data: app_xml() },
    { name: 'xl/workbook.xml', data: workbook_xml(names) },
    { name: 'xl/_rels/workbook.xml.rels', data: workbook_rels_xml(sheets.length) },
    { name: 'xl/styles.xml', data: styles_xml() },
  ];
  sheets.forEach((sheet, index) => entries.push({ name: `xl/worksheets/sheet${index + 1}.xml`, data: worksheet_xml(sheet) }));
  return write_zip(entries, time);
}

/** Splits any sheet longer than one worksheet into "{name} 1", "{name} 2", … of full worksheets. */
export function split_long_sheets(sheets: readonly WorkbookSheet[]): WorkbookSheet[] {
  return sheets.flatMap((sheet) => {
    if (sheet.rows.length <= MAX_DATA_ROWS) return [sheet];
    const parts: WorkbookSheet[] = [];
    for (let start = 0; start < sheet.rows.length; start += MAX_DATA_ROWS) {
      parts.push({
        name: `${sheet.name} ${parts.length + 1}`,
        headers: sheet.headers,
        rows: sheet.rows.slice(start, start + MAX_DATA_ROWS),
      });
    }
    return parts;
  });
}
