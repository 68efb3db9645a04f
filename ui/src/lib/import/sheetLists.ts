import { append } from '../arrays';
import { decode_list_text } from '../text/decode';
import { normalize_header } from '../text/header';
import { read_number } from '../text/numbers';
import { unit_factor, unit_of_word } from '../units';
import { read_xlsx_cell_sheets, sheet_table } from '../xlsx/xlsxReader';
import { LIST_LINES_TO_READ, cells_text, check_list_file_size, check_list_size, list_size_limit } from './listLimits';
import { choose_delimiter, find_column, split_fields, table_lines, value_at } from './table';

export type SheetRole = 'part' | 'stock';

export interface SheetPartData {
  id: string;
  name: string;
  shape: 'rectangle';
  width: number;
  height: number;
  diameter: 0;
  quantity: number;
  materialCode: string;
  grade: string;
  thickness: number | null;
  rotationRule: 'right_angles' | 'any' | 'fixed';
  grainAxis: GrainAxis;
  priority: number;
  sourceFileName: string;
  sourceFormat: 'csv' | 'xlsx';
}

export interface SheetStockData {
  id: string;
  name: string;
  width: number;
  height: number;
  quantity: number | null;
  materialCode: string;
  grade: string;
  thickness: number | null;
  cost: number | null;
  grainAxis: GrainAxis;
  isRemnant: boolean;
  sourceFileName: string;
  sourceFormat: 'csv' | 'xlsx';
}

export type GrainAxis = 'none' | 'x' | 'y';

export interface SheetListsResult {
  parts: SheetPartData[];
  stock: SheetStockData[];
  warnings: string[];
}

interface SheetListTable {
  format: 'csv' | 'xlsx';
  sheetName: string | null;
  headers: string[];
  rows: { cells: string[]; lineNumber: number }[];
  /** The characters of its cells. */
  text: number;
}

const SUPPORTED_EXTENSIONS = ['csv', 'tsv', 'txt', 'xlsx'];
const COLUMNS = {
  type: ['type', 'role', 'kind', 'row_type', 'item_type'],
  name: ['name', 'label', 'part', 'part_name', 'piece', 'sheet', 'sheet_name', 'stock', 'stock_name', 'description'],
  width: ['width', 'width_mm', 'w', 'x', 'length', 'length_mm', 'sheet_width', 'part_width'],
  height: ['height', 'height_mm', 'h', 'y', 'sheet_height', 'part_height'],
  quantity: ['quantity', 'qty', 'count', 'pieces', 'piece_count', 'number', 'nos'],
  unit: ['unit', 'units'],
  material: ['material', 'material_code', 'materialcode'],
  grade: ['grade', 'material_grade'],
  thickness: ['thickness', 'thickness_mm', 'plate_thickness', 'gauge'],
  cost: ['cost', 'cost_each', 'price', 'unit_cost'],
  remnant: ['is_remnant', 'remnant', 'reusable_remnant'],
  grain: ['grain', 'grain_axis', 'grain_direction'],
  rotation: ['rotation', 'rotation_rule', 'allowed_rotation'],
  priority: ['priority', 'prio'],
} as const;
type ColumnRole = keyof typeof COLUMNS;

const PART_WORDS = ['part', 'parts', 'piece', 'pieces', 'cut', 'cuts'];
const STOCK_WORDS = ['stock', 'stocks', 'sheet', 'sheets', 'plate', 'plates', 'remnant', 'remnants'];
const FIXED_ROTATION = ['fixed', 'norotation', '0', '0deg'];
const ANY_ROTATION = ['any', 'free', 'anyangle'];
const REMNANT_TRUE = ['1', 'true', 'yes', 'y', 'remnant', 'reusable'];

/** Words in cells are compared normalized and without underscores ("Right angles" → "rightangles"). */
function word(text: string): string {
  return normalize_header(text).replace(/_/g, '');
}

/**
 * A number that may group thousands with commas ("1,200"). A comma anywhere else ("1,5") is not a
 * decimal comma to guess at: the text does not read as a number.
 */
function read_grouped_number(text: string): number {
  const trimmed = text.trim();
  if (!trimmed.includes(',')) return trimmed === '' ? Number.NaN : read_number(trimmed);
  if (!/^[+-]?\d{1,3}(?:,\d{3})+(?:\.\d*)?(?:[eE][+-]?\d+)?$/.test(trimmed)) return Number.NaN;
  return read_number(trimmed.replace(/,/g, ''));
}

function text_tables(fileName: string, bytes: Uint8Array, warnings: string[]): SheetListTable[] {
  const { text, warning } = decode_list_text(fileName, bytes);
  if (warning) warnings.push(warning);
  const lines = table_lines(text, LIST_LINES_TO_READ);
  const delimiter = choose_delimiter(lines, false);
  const [header, ...rest] = lines;
  const rows = rest.map((line, index) => ({ cells: split_fields(line, delimiter), lineNumber: index + 2 }));
  return [
    {
      format: 'csv',
      sheetName: null,
      headers: header === undefined ? [] : split_fields(header, delimiter).map(normalize_header),
      rows,
      text: cells_text(rows.map((row) => row.cells)),
    },
  ];
}

function workbook_tables(fileName: string, bytes: Uint8Array): SheetListTable[] {
  return read_xlsx_cell_sheets(fileName, bytes, { sizeLimit: list_size_limit(fileName) }).map((sheet) => {
    const table = sheet_table(fileName, sheet);
    return { format: 'xlsx', sheetName: table.sheetName, headers: table.headers, rows: table.rows, text: sheet.text };
  });
}

/** The role a sheet's name gives its rows; generic names ("Sheet1") and text files give the default. */
function sheet_role(sheetName: string | null, defaultRole: SheetRole): SheetRole {
  if (sheetName === null) return defaultRole;
  const name = word(sheetName);
  if (name === '' || /^sheet\d*$/.test(name)) return defaultRole;
  if (['stock', 'sheet', 'plate'].some((part) => name.includes(part))) return 'stock';
  if (['part', 'cut', 'piece'].some((part) => name.includes(part))) return 'part';
  return defaultRole;
}

function convert(value: number, from: string, to: string): number {
  if (from === to) return value;
  return Math.round((value * unit_factor(from) / unit_factor(to) + Number.EPSILON) * 1e6) / 1e6;
}

function rotation_rule(text: string): SheetPartData['rotationRule'] {
  const value = word(text);
  if (FIXED_ROTATION.includes(value)) return 'fixed';
  if (ANY_ROTATION.includes(value)) return 'any';
  return 'right_angles';
}

function grain_axis(text: string): GrainAxis {
  const value = word(text);
  if (['x', 'width', 'alongwidth'].includes(value)) return 'x';
  if (['y', 'height', 'alongheight'].includes(value)) return 'y';
  return 'none';
}

function read_table(
  fileName: string,
  table: SheetListTable,
  taskUnit: string,
  defaultRole: SheetRole,
  result: SheetListsResult,
): void {
  const source = table.sheetName === null ? fileName : `${fileName} ${table.sheetName}`;
  if (table.headers.length === 0 || table.rows.length === 0) {
    result.warnings.push(`${source} has no importable rows.`);
    return;
  }
  const column = Object.fromEntries(
    Object.entries(COLUMNS).map(([role, names]) => [role, find_column(table.headers, names)]),
  ) as Record<ColumnRole, number>;
  const missing = (['name', 'width', 'height'] as const).filter((role) => column[role] < 0);
  if (missing.length > 0) {
    // A workbook's sheet is named, so that a sheet of notes beside the lists is easy to tell.
    for (const role of missing) result.warnings.push(`${source} is missing a ${role} column.`);
    return;
  }
  const role = sheet_role(table.sheetName, defaultRole);

  table.rows.forEach((row, index) => {
    const cell = (name: ColumnRole) => value_at(row.cells, column[name]);
    const where = table.sheetName === null ? `Line ${row.lineNumber}` : `${table.sheetName} row ${row.lineNumber}`;
    const errors: string[] = [];

    const typeWord = word(cell('type'));
    let rowRole: SheetRole = role;
    if (PART_WORDS.includes(typeWord)) rowRole = 'part';
    else if (STOCK_WORDS.includes(typeWord)) rowRole = 'stock';
    else if (typeWord !== '') errors.push(`${where}: type must be part or stock.`);

    const unitText = cell('unit');
    let unit = taskUnit;
    if (unitText !== '') {
      const named = unit_of_word(word(unitText));
      if (named) unit = named;
      else errors.push(`${where}: unit must be mm, cm, meter, inch or feet.`);
    }

    const width = read_grouped_number(cell('width'));
    if (!(Number.isFinite(width) && width > 0)) errors.push(`${where}: width must be a positive number.`);
    const height = read_grouped_number(cell('height'));
    if (!(Number.isFinite(height) && height > 0)) errors.push(`${where}: height must be a positive number.`);

    const thicknessText = cell('thickness');
    const thickness = thicknessText === '' ? null : read_number(thicknessText);
    if (thickness !== null && !(Number.isFinite(thickness) && thickness >= 0)) {
      errors.push(`${where}: thickness must be zero or greater.`);
    }

    const quantityText = cell('quantity');
    const quantity = quantityText === '' ? null : read_grouped_number(quantityText);
    if (quantity !== null && !(Number.isSafeInteger(quantity) && quantity > 0)) {
      errors.push(`${where}: quantity must be a positive whole number.`);
    }

    const costText = rowRole === 'stock' ? cell('cost') : '';
    const cost = costText === '' ? null : read_number(costText);
    if (cost !== null && !(Number.isFinite(cost) && cost >= 0)) errors.push(`${where}: cost must be zero or greater.`);

    if (errors.length > 0) {
      append(result.warnings, errors);
      return;
    }

    const common = {
      id: crypto.randomUUID(),
      width: convert(width, unit, taskUnit),
      height: convert(height, unit, taskUnit),
      materialCode: cell('material'),
      grade: cell('grade'),
      thickness: thickness === null ? null : convert(thickness, unit, taskUnit),
      grainAxis: grain_axis(cell('grain')),
      sourceFileName: fileName,
      sourceFormat: table.format,
    };
    const r = index + 1;
    if (rowRole === 'part') {
      const priority = Math.trunc(read_number(cell('priority')));
      result.parts.push({
        id: common.id,
        name: cell('name') || `Part ${r}`,
        shape: 'rectangle',
        width: common.width,
        height: common.height,
        diameter: 0,
        quantity: quantity ?? 1,
        materialCode: common.materialCode,
        grade: common.grade,
        thickness: common.thickness,
        rotationRule: rotation_rule(cell('rotation')),
        grainAxis: common.grainAxis,
        priority: Number.isNaN(priority) ? 0 : Math.max(0, priority),
        sourceFileName: common.sourceFileName,
        sourceFormat: common.sourceFormat,
      });
    } else {
      result.stock.push({
        id: common.id,
        name: cell('name') || `Stock ${r}`,
        width: common.width,
        height: common.height,
        quantity,
        materialCode: common.materialCode,
        grade: common.grade,
        thickness: common.thickness,
        cost,
        grainAxis: common.grainAxis,
        isRemnant: REMNANT_TRUE.includes(word(cell('remnant'))),
        sourceFileName: common.sourceFileName,
        sourceFormat: common.sourceFormat,
      });
    }
  });
}

/** Reads one file of a sheet task's import into part and stock rows; bad rows become warnings. */
export function read_sheet_lists(
  fileName: string,
  bytes: Uint8Array,
  unit: string,
  defaultRole: SheetRole,
): SheetListsResult {
  const result: SheetListsResult = { parts: [], stock: [], warnings: [] };
  const dot = fileName.lastIndexOf('.');
  const extension = dot < 0 ? '' : fileName.slice(dot + 1).toLowerCase();
  if (!SUPPORTED_EXTENSIONS.includes(extension)) {
    result.warnings.push(`${fileName} is not a supported CSV, TSV, TXT, or XLSX file.`);
    return result;
  }
  check_list_file_size(fileName, bytes.length);
  const tables = extension === 'xlsx' ? workbook_tables(fileName, bytes) : text_tables(fileName, bytes, result.warnings);
  check_list_size(fileName, {
    dataRows: tables.reduce((sum, table) => sum + table.rows.length, 0),
    text: tables.reduce((sum, table) => sum + table.text, 0),
  });
  for (const table of tables) read_table(fileName, table, unit, defaultRole, result);
  if (result.parts.length === 0 && result.stock.length === 0 && result.warnings.length === 0) {
    result.warnings.push('No spreadsheet rows were found to import.');
  }
  return result;
}
