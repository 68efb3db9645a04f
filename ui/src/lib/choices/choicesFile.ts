// Reading catalog values from a CSV, TSV, TXT or XLSX file, and the template offered for it.
import { file_extension } from '../fileNames';
import { cells_text, check_list_text, list_text_limit } from '../import/listLimits';
import { choose_delimiter, find_column, split_fields, table_from_rows, table_lines, value_at } from '../import/table';
import { normalize_header } from '../text/header';
import { read_xlsx_sheets } from '../xlsx/xlsxReader';
import { write_xlsx } from '../xlsx/xlsxWriter';
import { CHOICE_KEYS, empty_choices, merge_inventory_choices, type ChoiceKey, type InventoryChoices } from './inventoryChoices';

/** Column names each list is read from, compared after header normalization. */
export const CHOICE_COLUMNS: Record<ChoiceKey, readonly string[]> = {
  locations: ['location', 'locations', 'storage_location', 'store_location'],
  materials: ['material', 'materials', 'material_type'],
  grades: ['grade', 'grades', 'material_grade'],
  profiles: ['profile', 'profiles', 'section'],
};

interface ChoicesTable {
  headers: readonly string[];
  rows: readonly (readonly string[])[];
}

const utf8 = new TextDecoder('utf-8');

function single_list_key(header: string): ChoiceKey | null {
  return CHOICE_KEYS.find((key) => CHOICE_COLUMNS[key].includes(header)) ?? null;
}

/** A whole line as one value; a line wrapped in double quotes loses them and its doubled quotes. */
function list_value(line: string): string {
  if (line.length >= 2 && line.startsWith('"') && line.endsWith('"')) return line.slice(1, -1).replaceAll('""', '"');
  return line;
}

function text_tables(bytes: Uint8Array): ChoicesTable[] {
  const lines = table_lines(utf8.decode(bytes));
  const [first] = lines;
  // Only a first line without any field delimiter can name a single list: "Storage location"
  // is one column, while "material,grade" names two even though it normalizes to a grade column.
  if (first !== undefined && !/[,\t;|]/.test(first)) {
    const header = normalize_header(first);
    if (single_list_key(header) !== null) {
      return [{ headers: [header], rows: lines.slice(1).map((line) => [list_value(line)]) }];
    }
  }
  // Values like "Rack 1" or "Mild steel" hold blanks, so blanks never separate columns here.
  const delimiter = choose_delimiter(lines, false);
  const table = table_from_rows(
    lines.map((line, index) => ({ values: split_fields(line, delimiter), lineNumber: index + 1 })),
    '',
  );
  if (table.errors.length > 0) throw new Error(table.errors.join('\n'));
  if (!table.hasHeader) throw new Error('Choices imports need a header row.');
  return [{ headers: table.headers, rows: table.rows.map((row) => row.values) }];
}

function file_tables(fileName: string, bytes: Uint8Array): ChoicesTable[] {
  const extension = file_extension(fileName);
  if (extension === 'xlsx') {
    return read_xlsx_sheets(fileName, bytes, { xmlFailure: 'generic', sizeLimit: list_text_limit(fileName) }).map((sheet) => ({
      headers: sheet.headers,
      rows: sheet.rows.map((row) => row.cells),
    }));
  }
  if (extension === 'csv' || extension === 'tsv' || extension === 'txt') {
    const tables = text_tables(bytes);
    check_list_text(fileName, tables.reduce((text, table) => text + cells_text(table.rows), 0));
    return tables;
  }
  throw new Error('Choose a CSV, TSV, TXT, or XLSX choices file.');
}

/** The catalog values a file holds, cleaned; fails with a sentence for the user. */
export function read_choices_file(fileName: string, bytes: Uint8Array): InventoryChoices {
  const found = empty_choices();
  let anyColumn = false;
  for (const table of file_tables(fileName, bytes)) {
    const columns = CHOICE_KEYS.map((key) => [key, find_column(table.headers, CHOICE_COLUMNS[key])] as const).filter(
      ([, column]) => column >= 0,
    );
    if (columns.length > 0) anyColumn = true;
    for (const cells of table.rows) {
      for (const [key, column] of columns) {
        const value = value_at(cells, column).trim();
        if (value !== '') found[key].push(value);
      }
    }
  }
  if (!anyColumn) throw new Error('Include at least one column named location, material, grade, or profile.');
  const cleaned = merge_inventory_choices(found);
  if (CHOICE_KEYS.every((key) => cleaned[key].length === 0)) {
    throw new Error('No location, material, grade, or profile values were found.');
  }
  return cleaned;
}

export const CHOICES_TEMPLATE_NAME = 'inventory-choices-sample.xlsx';

export function choices_template_workbook(time: Date = new Date()): Uint8Array {
  return write_xlsx(
    [
      {
        name: 'Choices',
        headers: ['location', 'material', 'grade', 'profile'],
        rows: [
          ['Rack 1', 'steel', 'S275', 'ISMB 300'],
          ['Sheet store', 'Aluminium', '6061', 'channel'],
        ],
      },
    ],
    time,
  );
}
