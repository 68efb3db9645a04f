import { normalize_header } from '../text/header';
import { read_number } from '../text/numbers';
import { normalize_length_table } from './lengthColumns';
import { RowErrors, quoted_cell } from './rowErrors';
import { find_column, parse_table, value_at, type Table, type TableRow } from './table';

export type ImportSection = 'both' | 'parts' | 'stock';
export type RowSection = 'parts' | 'stock';

export interface ListRow {
  id: string;
  section: RowSection;
  data: Record<string, string>;
}

/** A list's rows, or the errors that refuse the whole list (then `rows` is empty). */
export interface LinearListResult {
  rows: ListRow[];
  errors: string[];
  /**
   * False when the list holds no table of parts or stock at all: no data row, or no label or
   * length column (a sheet of notes beside the parts list of a workbook, say).
   */
  recognised: boolean;
}

const TYPE_ALIASES = ['type', 'kind', 'row_type', 'item_type', 'section'];
const LABEL_ALIASES = [
  'label', 'name', 'part', 'part_name', 'cut', 'cut_label', 'stock', 'stock_label', 'stock_name',
  'description', 'item', 'member', 'piece', 'profile',
];
const LENGTH_ALIASES = [
  'length', 'len', 'size', 'cut_length', 'stock_length', 'required_length', 'length_mm', 'length_cm',
  'length_meter', 'length_m', 'length_inch', 'length_inches', 'length_feet', 'length_ft', 'cut_length_mm',
  'stock_length_mm', 'size_mm',
];
const QUANTITY_ALIASES = ['quantity', 'qty', 'count', 'pieces', 'piece_count', 'number', 'nos', 'no', 'required', 'amount'];
const PRIORITY_ALIASES = ['priority', 'prio'];
const COST_ALIASES = ['cost', 'cost_per_stock_piece', 'price'];
const OPTIONAL_COLUMNS: readonly [key: string, aliases: readonly string[]][] = [
  ['material', ['material', 'material_code', 'material_type']],
  ['grade', ['grade', 'material_grade']],
  ['profile', ['profile', 'section', 'profile_section', 'cross_section']],
  ['leftAngleDeg', ['left_angle_deg', 'left_angle', 'left_end_angle']],
  ['rightAngleDeg', ['right_angle_deg', 'right_angle', 'right_end_angle']],
  ['profileWidth', ['profile_width', 'cut_plane_width', 'width_in_cutting_plane']],
  ['sourceLengthUnit', ['source_length_unit']],
  ['sourceLengthUnitIssue', ['source_length_unit_issue']],
];
const STOCK_TYPES = ['stock', 'stocks', 'stock_row', 'raw_stock', 'available_stock', 'available', 'material'];
const CUT_TYPES = ['cut', 'cuts', 'cut_row', 'part', 'parts', 'piece', 'pieces', 'required', 'requirement', 'demand'];
// Without a header row the columns are label, length, quantity and then priority or cost.
const FOURTH_COLUMN = 3;

type RowType = 'stock' | 'cut';

function row_type(value: string): RowType | null {
  const normalized = normalize_header(value);
  if (STOCK_TYPES.includes(normalized)) return 'stock';
  if (CUT_TYPES.includes(normalized)) return 'cut';
  return null;
}

interface LinearColumns {
  type: number;
  label: number;
  length: number;
  quantity: number;
  priority: number;
  cost: number;
  optional: [key: string, column: number][];
}

/** A column headed "section" holds row types only when every row's value is one; else it names profiles. */
function find_type_column(table: Table): number {
  return table.headers.findIndex(
    (header, column) =>
      TYPE_ALIASES.includes(header) &&
      (header !== 'section' || table.rows.every((row) => row_type(value_at(row.values, column)) !== null)),
  );
}

function find_columns(table: Table): LinearColumns {
  const type = find_type_column(table);
  const extra = (aliases: readonly string[]) =>
    table.hasHeader ? find_column(table.headers, aliases) : FOURTH_COLUMN < table.headers.length ? FOURTH_COLUMN : -1;
  return {
    type,
    label: find_column(table.headers, LABEL_ALIASES),
    length: find_column(table.headers, LENGTH_ALIASES),
    quantity: find_column(table.headers, QUANTITY_ALIASES),
    priority: extra(PRIORITY_ALIASES),
    cost: extra(COST_ALIASES),
    optional: OPTIONAL_COLUMNS.flatMap(([key, aliases]): [string, number][] => {
      const column = find_column(table.headers, aliases, type);
      return column < 0 ? [] : [[key, column]];
    }),
  };
}

/** How messages name a list: a workbook sheet by its name, any text file as "CSV". */
function list_name(sheetName: string | null): string {
  return sheetName === null ? 'CSV' : `XLSX sheet ${sheetName}`;
}

function missing_columns(columns: LinearColumns, needsQuantity: boolean, sheetName: string | null): string[] {
  const missing: string[] = [];
  if (columns.label < 0) missing.push('label');
  if (columns.length < 0) missing.push('length');
  if (needsQuantity && columns.quantity < 0) missing.push('quantity');
  return missing.map((name) => `${list_name(sheetName)} is missing a ${name} column.`);
}

function is_recognised(table: Table, columns: LinearColumns): boolean {
  return table.errors.length === 0 && columns.label >= 0 && columns.length >= 0;
}

function optional_values(row: TableRow, table: Table, columns: LinearColumns): Record<string, string> {
  const data: Record<string, string> = {};
  for (const [key, column] of columns.optional) {
    const value = value_at(row.values, column);
    // A "section" cell that names a row type says what the row is, not its profile.
    if (key === 'profile' && table.headers[column] === 'section' && row_type(value) !== null) continue;
    data[key] = value;
  }
  return data;
}

/**
 * Checks a number cell: text that does not read as a number is named as such ("1250,5" with a
 * decimal comma), a number is held to `rule`, whose message is given as `broken`.
 */
function check_number(
  row: TableRow,
  field: string,
  text: string,
  rule: (value: number) => boolean,
  broken: string,
  errors: RowErrors,
): void {
  const value = read_number(text);
  if (Number.isNaN(value)) errors.add(row.lineNumber, `${field} ${quoted_cell(text)} is not a number.`);
  else if (!rule(value)) errors.add(row.lineNumber, `${field} ${broken}`);
}

const positive = (value: number) => Number.isFinite(value) && value > 0;
const positive_whole = (value: number) => Number.isSafeInteger(value) && value > 0;
const not_negative = (value: number) => value >= 0;

function check_length(row: TableRow, length: string, errors: RowErrors): void {
  check_number(row, 'length', length, positive, 'must be positive.', errors);
}

function check_quantity(row: TableRow, quantity: string, errors: RowErrors): void {
  check_number(row, 'quantity', quantity, positive_whole, 'must be a positive whole number.', errors);
}

function cut_row(row: TableRow, table: Table, columns: LinearColumns, id: string, k: number, errors: RowErrors): ListRow {
  const length = value_at(row.values, columns.length);
  const quantity = value_at(row.values, columns.quantity);
  const priority = value_at(row.values, columns.priority);
  check_length(row, length, errors);
  check_quantity(row, quantity, errors);
  if (priority !== '') check_number(row, 'priority', priority, positive_whole, 'must be a positive whole number.', errors);
  const label = value_at(row.values, columns.label) || `Cut ${k}`;
  return {
    id,
    section: 'parts',
    data: { id, label, length, quantity, priority, ...optional_values(row, table, columns) },
  };
}

function stock_row(row: TableRow, table: Table, columns: LinearColumns, id: string, k: number, errors: RowErrors): ListRow {
  const length = value_at(row.values, columns.length);
  const quantity = value_at(row.values, columns.quantity);
  const cost = value_at(row.values, columns.cost);
  check_length(row, length, errors);
  if (quantity !== '') check_quantity(row, quantity, errors);
  if (cost !== '') check_number(row, 'cost', cost, not_negative, 'must be zero or greater.', errors);
  const label = value_at(row.values, columns.label) || `Stock ${k}`;
  return {
    id,
    section: 'stock',
    data: { id, label, length, quantity, cost, ...optional_values(row, table, columns) },
  };
}

function refused(errors: string[], recognised: boolean): LinearListResult {
  return { rows: [], errors, recognised };
}

/** Reads a list of one kind; with a type column only the rows of that kind are kept. */
function read_one_kind(
  table: Table,
  columns: LinearColumns,
  kind: RowType,
  listId: string,
  sheetName: string | null,
): LinearListResult {
  const recognised = is_recognised(table, columns);
  const structural = [...table.errors, ...missing_columns(columns, kind === 'cut', sheetName)];
  if (structural.length > 0) return refused(structural, recognised);
  const errors = new RowErrors();
  const rows: ListRow[] = [];
  for (const row of table.rows) {
    if (columns.type >= 0) {
      const type = row_type(value_at(row.values, columns.type));
      if (type === null) {
        errors.add(row.lineNumber, 'type must be stock or cut.');
        continue;
      }
      if (type !== kind) continue;
    }
    const k = rows.length + 1;
    const read = kind === 'cut' ? cut_row : stock_row;
    rows.push(read(row, table, columns, `${listId}-${k}`, k, errors));
  }
  const messages = errors.messages();
  if (columns.type >= 0 && table.rows.length > 0 && rows.length === 0) {
    messages.push(kind === 'cut' ? 'No cut rows were found in the import.' : 'No stock rows were found in the import.');
  }
  return messages.length > 0 ? refused(messages, recognised) : { rows, errors: [], recognised };
}

export function read_cut_list(
  table: Table,
  listId: string = crypto.randomUUID(),
  sheetName: string | null = null,
): LinearListResult {
  return read_one_kind(table, find_columns(table), 'cut', listId, sheetName);
}

export function read_stock_list(
  table: Table,
  listId: string = crypto.randomUUID(),
  sheetName: string | null = null,
): LinearListResult {
  return read_one_kind(table, find_columns(table), 'stock', listId, sheetName);
}

/** Reads a list whose type column says of every row whether it is stock or a cut. */
export function read_mixed_list(
  table: Table,
  section: ImportSection,
  listId: string = crypto.randomUUID(),
  sheetName: string | null = null,
): LinearListResult {
  const columns = find_columns(table);
  const recognised = is_recognised(table, columns);
  const types = table.rows.map((row) => row_type(value_at(row.values, columns.type)));
  const structural = [...table.errors, ...missing_columns(columns, types.includes('cut'), sheetName)];
  if (structural.length > 0) return refused(structural, recognised);
  const errors = new RowErrors();
  const rows: ListRow[] = [];
  let cuts = 0;
  let stocks = 0;
  table.rows.forEach((row, index) => {
    const type = types[index];
    if (type === 'cut') {
      cuts += 1;
      const read = cut_row(row, table, columns, `${listId}-cut-${cuts}`, cuts, errors);
      if (section !== 'stock') rows.push(read);
    } else if (type === 'stock') {
      stocks += 1;
      const read = stock_row(row, table, columns, `${listId}-stock-${stocks}`, stocks, errors);
      if (section !== 'parts') rows.push(read);
    } else {
      errors.add(row.lineNumber, 'type must be stock or cut.');
    }
  });
  return errors.empty ? { rows, errors: [], recognised } : refused(errors.messages(), recognised);
}

/** The kind a workbook sheet's name suggests ("Stock", "Cut list"); none for generic names like "Sheet1". */
export function sheet_name_role(sheetName: string | null): RowSection | null {
  if (sheetName === null) return null;
  const normalized = sheetName.trim().toLowerCase().replace(/[^a-z0-9]+/g, '_');
  if (normalized === '' || /^sheet_?\d*$/.test(normalized)) return null;
  const words = normalized.split('_');
  if (words.some((word) => ['stock', 'inventory', 'bar', 'bars'].includes(word))) return 'stock';
  if (words.some((word) => ['part', 'parts', 'cut', 'cuts', 'cutlist'].includes(word))) return 'parts';
  return null;
}

/**
 * Reads one linear list given as a table of cells: a text file's table, or a workbook sheet's
 * rows with the sheet's name (`sheetName` is null for text files).
 */
export function read_linear_table(source: Table, section: ImportSection, sheetName: string | null): LinearListResult {
  const listId = crypto.randomUUID();
  const table = normalize_length_table(source);
  const columns = find_columns(table);
  if (columns.type >= 0) {
    const mixed = read_mixed_list(table, section, listId, sheetName);
    // Falling back to one kind would drop the other kind's rows, and their errors, without a word
    // when the user asked for both.
    if (mixed.errors.length === 0 || section === 'both') return mixed;
  }
  const kind = section === 'parts' || section === 'stock' ? section : (sheet_name_role(sheetName) ?? 'parts');
  return read_one_kind(table, columns, kind === 'parts' ? 'cut' : 'stock', listId, sheetName);
}

export function read_linear_list(text: string, section: ImportSection, sheetName: string | null): LinearListResult {
  return read_linear_table(parse_table(text), section, sheetName);
}
