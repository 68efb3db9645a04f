// Reading many stock lots from a CSV, TSV, TXT or XLSX file, and the sample files for it.
import { file_extension } from '../fileNames';
import { cells_text, check_list_text, list_text_limit } from '../import/listLimits';
import { find_column, parse_table, value_at } from '../import/table';
import { spreadsheet_csv_cell } from '../text/csv';
import { normalize_header } from '../text/header';
import { read_number } from '../text/numbers';
import { read_xlsx_sheets } from '../xlsx/xlsxReader';
import { write_xlsx, type CellValue } from '../xlsx/xlsxWriter';
import { DEFAULT_LOCATION, MAX_IMPORTED_LOTS, type Lot, type LotKind } from './lot';

interface LotTable {
  /** Names the table in messages: the sheet's name, or the file name for a text file. */
  label: string;
  headers: readonly string[];
  rows: readonly { values: readonly string[]; lineNumber: number }[];
}

const COLUMNS = {
  name: ['name', 'stock_name', 'label', 'description'],
  kind: ['kind', 'type', 'stock_type'],
  quantity: ['quantity', 'qty', 'count', 'on_hand'],
  thickness: ['thickness', 'thickness_mm'],
  material: ['material', 'material_code', 'material_type'],
  grade: ['grade', 'material_grade'],
  profile: ['profile', 'section', 'cross_section'],
  cost: ['cost', 'price', 'cost_per_stock_piece'],
  location: ['location', 'storage_location', 'rack'],
} as const;

const KINDS = new Map<string, LotKind>([
  ['2d', '2d'],
  ['sheet', '2d'],
  ['plate', '2d'],
  ['1d', '1d'],
  ['bar', '1d'],
  ['profile', '1d'],
]);

const utf8 = new TextDecoder('utf-8');

/** Column indexes of one table; a file with a length column reads widths as the second dimension. */
function lot_columns(headers: readonly string[]) {
  const hasLength = headers.some((header) => header === 'length' || header === 'length_mm');
  const column = (names: readonly string[]) => find_column(headers, names);
  return {
    name: column(COLUMNS.name),
    kind: column(COLUMNS.kind),
    quantity: column(COLUMNS.quantity),
    thickness: column(COLUMNS.thickness),
    length: column(hasLength ? ['length', 'length_mm'] : ['width', 'width_mm']),
    width: column(hasLength ? ['width', 'width_mm', 'height', 'height_mm'] : ['height', 'height_mm']),
    material: column(COLUMNS.material),
    grade: column(COLUMNS.grade),
    profile: column(COLUMNS.profile),
    cost: column(COLUMNS.cost),
    location: column(COLUMNS.location),
  };
}

function positive(text: string): number | null {
  const value = read_number(text);
  return text !== '' && Number.isFinite(value) && value > 0 ? value : null;
}

function row_lot(cell: (column: number) => string, columns: ReturnType<typeof lot_columns>, place: string): Lot {
  const fail = (message: string): never => {
    throw new Error(`${place}: ${message}`);
  };
  const notPositive = (field: string) => fail(`${field} must be a positive number.`);

  const name = cell(columns.name);
  if (name === '') fail('stock name is required.');

  const kindText = normalize_header(cell(columns.kind));
  const widthText = cell(columns.width);
  let kind: LotKind;
  if (kindText === '' || kindText === 'stock') kind = widthText !== '' ? '2d' : '1d';
  else kind = KINDS.get(kindText) ?? fail('kind must be 1d/bar or 2d/sheet.');

  const quantity = read_number(cell(columns.quantity));
  if (!Number.isSafeInteger(quantity) || quantity <= 0) fail('quantity must be a positive whole number.');

  const thicknessText = cell(columns.thickness);
  const thickness = thicknessText === '' ? null : (positive(thicknessText) ?? notPositive('thickness'));

  const width = kind === '2d' ? (positive(widthText) ?? notPositive('sheet width/height')) : null;
  const length = positive(cell(columns.length)) ?? notPositive('length/width');

  const costText = cell(columns.cost);
  let cost: number | null = null;
  if (costText !== '') {
    cost = read_number(costText);
    if (!Number.isFinite(cost) || cost < 0) fail('cost must be zero or greater.');
  }

  const material = cell(columns.material);
  const location = cell(columns.location);
  return {
    id: '',
    name,
    kind,
    material: material !== '' ? material : kind === '2d' ? 'Steel' : 'steel',
    grade: cell(columns.grade),
    profile: cell(columns.profile),
    thickness,
    length,
    width,
    quantity,
    reserved: 0,
    cost,
    location: location !== '' ? location : DEFAULT_LOCATION,
    geometry: null,
    isRemnant: false,
    source: null,
  };
}

function file_tables(fileName: string, bytes: Uint8Array): LotTable[] {
  const extension = file_extension(fileName);
  if (extension === 'xlsx') {
    return read_xlsx_sheets(fileName, bytes, { xmlFailure: 'generic', sizeLimit: list_text_limit(fileName) }).map((sheet) => ({
      label: sheet.sheetName || fileName,
      headers: sheet.headers,
      rows: sheet.rows.map((row) => ({ values: row.cells, lineNumber: row.lineNumber })),
    }));
  }
  if (extension === 'csv' || extension === 'tsv' || extension === 'txt') {
    const table = parse_table(utf8.decode(bytes));
    if (table.errors.length > 0) throw new Error(table.errors.join('\n'));
    if (!table.hasHeader) throw new Error('Inventory imports need a header row.');
    check_list_text(fileName, cells_text(table.rows.map((row) => row.values)));
    return [{ label: fileName, headers: table.headers, rows: table.rows }];
  }
  throw new Error('Choose a CSV, TSV, TXT, or XLSX inventory file.');
}

/** Every row of every table as a new lot; the first faulty row fails the whole file. */
export function read_inventory_file(fileName: string, bytes: Uint8Array): Lot[] {
  const lots: Lot[] = [];
  for (const table of file_tables(fileName, bytes)) {
    const columns = lot_columns(table.headers);
    for (const row of table.rows) {
      const cell = (column: number) => value_at(row.values, column).trim();
      lots.push(row_lot(cell, columns, `${table.label} row ${row.lineNumber}`));
    }
  }
  if (lots.length === 0) throw new Error('No stock lots were found in the file.');
  if (lots.length > MAX_IMPORTED_LOTS) throw new Error('Import at most 10,000 stock lots at a time.');
  return lots;
}

const SAMPLE_HEADERS = ['kind', 'name', 'material', 'grade', 'profile', 'thickness', 'length', 'width', 'quantity', 'cost', 'location'];
const SAMPLE_ROWS: CellValue[][] = [
  ['1d', 'S275 flat bar', 'steel', 'S275', 'flat', '', 6000, '', 12, 25, 'Rack 1'],
  ['2d', 'Steel plate', 'Steel', 'S275', '', 10, 3000, 1500, 4, 120, 'Sheet store'],
];

export const INVENTORY_SAMPLE_CSV_NAME = 'inventory-sample.csv';
export const INVENTORY_SAMPLE_XLSX_NAME = 'inventory-sample.xlsx';

export function inventory_sample_csv(): string {
  return [SAMPLE_HEADERS, ...SAMPLE_ROWS].map((row) => `${row.map((cell) => spreadsheet_csv_cell(String(cell))).join(',')}\n`).join('');
}

export function inventory_sample_workbook(time: Date = new Date()): Uint8Array {
  return write_xlsx([{ name: 'Inventory', headers: SAMPLE_HEADERS, rows: SAMPLE_ROWS }], time);
}
