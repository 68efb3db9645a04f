import { quoted_csv_cell } from '../text/csv';
import { unit_of_word, type LengthUnit } from '../units';
import { parse_table, value_at, type Table } from './table';

const LENGTH_HEADER = /^(?:cut_|stock_|required_)?(?:length|len|size)(?:_(.+))?$/;
const UNIT_HEADERS = ['unit', 'units', 'length_unit', 'length_units'];
const SOURCE_COLUMNS = ['source_length_unit', 'source_length_unit_issue'];

function length_columns(headers: readonly string[]): { column: number; unit: LengthUnit | null }[] {
  const found: { column: number; unit: LengthUnit | null }[] = [];
  headers.forEach((header, column) => {
    const match = LENGTH_HEADER.exec(header);
    if (!match) return;
    if (match[1] === undefined) found.push({ column, unit: null });
    else {
      const unit = unit_of_word(match[1]);
      if (unit) found.push({ column, unit });
    }
  });
  return found;
}

function row_issue(
  values: readonly string[],
  lengthColumnCount: number,
  headerUnit: LengthUnit | null,
  unitColumns: readonly number[],
): { unit: string; issue: string } {
  const declared = new Set<LengthUnit>();
  if (headerUnit) declared.add(headerUnit);
  let unsupported = false;
  for (const column of unitColumns) {
    const cell = value_at(values, column);
    if (cell === '') continue;
    const unit = unit_of_word(cell);
    if (unit) declared.add(unit);
    else unsupported = true;
  }
  let issue = '';
  if (lengthColumnCount > 1) issue = 'Multiple length columns; choose one before importing.';
  else if (unsupported) issue = 'Unsupported unit in the unit column.';
  else if (declared.size > 1) issue = 'The length header and unit column disagree.';
  else if (declared.size === 0) issue = 'No units declared.';
  return { unit: issue === '' ? [...declared][0]! : '', issue };
}

/**
 * Gives a headed list one `length` column and records, per row, the length unit its headers and
 * unit cells declare (`source_length_unit`) or why none can be taken (`source_length_unit_issue`).
 */
export function normalize_length_table(table: Table): Table {
  if (!table.hasHeader) return table;
  const lengths = length_columns(table.headers);
  if (lengths.length === 0) return table;
  const unitColumns = table.headers.flatMap((header, column) => (UNIT_HEADERS.includes(header) ? [column] : []));
  const kept = table.headers.flatMap((header, column) => (SOURCE_COLUMNS.includes(header) ? [] : [column]));
  const first = lengths[0]!;
  const headers = kept.map((column) => (column === first.column ? 'length' : table.headers[column]!));
  headers.push(...SOURCE_COLUMNS);
  const rows = table.rows.map((row) => {
    const { unit, issue } = row_issue(row.values, lengths.length, first.unit, unitColumns);
    return { values: [...kept.map((column) => value_at(row.values, column)), unit, issue], lineNumber: row.lineNumber };
  });
  return { ...table, headers, rows };
}

/** The text form: the list rewritten as quoted comma-separated text when it has a length column. */
export function normalize_length_columns(text: string): string {
  const table = parse_table(text);
  const normalized = normalize_length_table(table);
  if (normalized === table) return text;
  return [normalized.headers, ...normalized.rows.map((row) => row.values)]
    .map((values) => values.map(quoted_csv_cell).join(','))
    .join('\n');
}
