import { normalize_header } from '../text/header';
import { is_positive_number, is_positive_whole_number } from '../text/numbers';

export interface TableRow {
  /** Trimmed field texts by column; a workbook row may leave holes, which read as empty. */
  values: string[];
  lineNumber: number;
}

export interface Table {
  headers: string[];
  rows: TableRow[];
  errors: string[];
  formatLabel: string;
  hasHeader: boolean;
}

export type Delimiter = ',' | '\t' | ';' | '|' | 'whitespace';

const CANDIDATES: readonly Exclude<Delimiter, 'whitespace'>[] = [',', '\t', ';', '|'];
const VOTING_LINES = 10;
const FORMAT_LABELS: Record<Delimiter, string> = {
  ',': 'CSV',
  '\t': 'TSV',
  ';': 'semicolon-separated text',
  '|': 'pipe-separated text',
  whitespace: 'space-separated text',
};
const POSITIONAL_HEADERS = ['label', 'length', 'quantity', 'extra'];

export function value_at(values: readonly string[], column: number): string {
  return column < 0 ? '' : (values[column] ?? '');
}

/**
 * The lines that hold something other than white space, with a carriage return before the line
 * feed dropped, and no more than `most` of them. The lines are not trimmed: a leading tab
 * separates an empty first cell, so only the fields are trimmed once the line is split.
 */
export function table_lines(text: string, most = Infinity): string[] {
  const lines: string[] = [];
  for (let start = 0; start <= text.length && lines.length < most; ) {
    const end = text.indexOf('\n', start);
    const stop = end < 0 ? text.length : end;
    const line = text.slice(start, text.charCodeAt(stop - 1) === 13 && stop > start ? stop - 1 : stop);
    if (line.trim() !== '') lines.push(line);
    start = stop + 1;
  }
  return lines;
}

const QUOTE = 34;

function count_outside_quotes(line: string, delimiter: string): number {
  const separator = delimiter.charCodeAt(0);
  let quoted = false;
  let count = 0;
  for (let i = 0; i < line.length; i += 1) {
    const code = line.charCodeAt(i);
    if (code === QUOTE) quoted = !quoted;
    else if (code === separator && !quoted) count += 1;
  }
  return count;
}

/** The delimiter with the most occurrences outside quotes in the first ten lines; the earlier one on a tie. */
export function choose_delimiter(lines: readonly string[], whitespaceFallback: boolean): Delimiter {
  let best: Delimiter = whitespaceFallback ? 'whitespace' : ',';
  let bestCount = 0;
  const sample = lines.slice(0, VOTING_LINES);
  for (const candidate of CANDIDATES) {
    const count = sample.reduce((sum, line) => sum + count_outside_quotes(line, candidate), 0);
    if (count > bestCount) {
      best = candidate;
      bestCount = count;
    }
  }
  return best;
}

/**
 * The text of a field that quotes cut into pieces, joined some thousands at a time: a cell of
 * many MiB, even one made of doubled quotes, is copied about twice, never a character at a time.
 */
class FieldPieces {
  private pieces: string[] = [];
  private joined: string[] = [];

  add(piece: string): void {
    if (piece === '') return;
    this.pieces.push(piece);
    if (this.pieces.length >= 4096) {
      this.joined.push(this.pieces.join(''));
      this.pieces = [];
    }
  }

  /** The field's text, ending with `last`; the next field starts empty. */
  take(last: string): string {
    if (this.pieces.length === 0 && this.joined.length === 0) return last;
    this.add(last);
    if (this.pieces.length > 0) this.joined.push(this.pieces.join(''));
    const text = this.joined.length === 1 ? (this.joined[0] as string) : this.joined.join('');
    this.pieces = [];
    this.joined = [];
    return text;
  }
}

/**
 * The fields of one line, trimmed; a field in double quotes may hold the delimiter, and a doubled
 * quote inside it stands for one. Fields are taken as slices of the line between quotes and
 * delimiters.
 */
export function split_fields(line: string, delimiter: Delimiter): string[] {
  if (delimiter === 'whitespace') return line.trim().split(/\s+/);
  const separator = delimiter.charCodeAt(0);
  const fields: string[] = [];
  const field = new FieldPieces();
  let from = 0;
  let quoted = false;
  for (let i = 0; i < line.length; i += 1) {
    const code = line.charCodeAt(i);
    if (code === QUOTE) {
      if (quoted && line.charCodeAt(i + 1) === QUOTE) {
        // The piece keeps the first quote of the pair and the second is skipped.
        field.add(line.slice(from, i + 1));
        i += 1;
      } else {
        field.add(line.slice(from, i));
        quoted = !quoted;
      }
      from = i + 1;
    } else if (code === separator && !quoted) {
      fields.push(field.take(line.slice(from, i)).trim());
      from = i + 1;
    }
  }
  fields.push(field.take(line.slice(from)).trim());
  return fields;
}

function first_line_is_data(values: readonly string[]): boolean {
  const third = value_at(values, 2);
  return (
    value_at(values, 0) !== '' &&
    is_positive_number(value_at(values, 1)) &&
    (third === '' || is_positive_whole_number(third))
  );
}

/**
 * Takes the header from rows of cells: the first row names the columns unless it reads as a
 * data row (a label, a positive length and an empty or whole quantity).
 */
export function table_from_rows(rows: readonly TableRow[], formatLabel: string): Table {
  const [first, ...rest] = rows;
  if (!first) {
    return { headers: [], rows: [], errors: ['Paste or upload at least one table row.'], formatLabel: 'text', hasHeader: false };
  }
  const hasHeader = !first_line_is_data(first.values);
  let headers: string[];
  if (hasHeader) {
    headers = Array.from(first.values, (value) => normalize_header(value ?? ''));
  } else {
    const width = rows.reduce((widest, row) => Math.max(widest, row.values.length), 0);
    headers = Array.from({ length: width }, (_, column) => POSITIONAL_HEADERS[column] ?? `column_${column + 1}`);
  }
  const dataRows = hasHeader ? rest : [...rows];
  const errors = dataRows.length === 0 ? ['The table must include at least one data row.'] : [];
  return { headers, rows: dataRows, errors, formatLabel, hasHeader };
}

/** The table of a text list; only its first `mostLines` non-empty lines are read. */
export function parse_table(text: string, mostLines = Infinity): Table {
  const lines = table_lines(text, mostLines);
  const delimiter = choose_delimiter(lines, true);
  const rows = lines.map((line, index) => ({ values: split_fields(line, delimiter), lineNumber: index + 1 }));
  return table_from_rows(rows, FORMAT_LABELS[delimiter]);
}

/** The first header, in header order, that is one of the names; -1 when there is none. */
export function find_column(headers: readonly string[], names: readonly string[], skip: number = -1): number {
  return headers.findIndex((header, column) => column !== skip && names.includes(header));
}
