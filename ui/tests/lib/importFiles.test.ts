import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, describe, expect, test } from 'vitest';
import { import_file, type ImportAnswer, type ImportRequest } from '../../src/lib/import/dispatch';
import { read_xlsx_sheets } from '../../src/lib/xlsx/xlsxReader';
import { make_import_files, temp_dir } from '../helpers/python';

// Files as office programs and Python's writers make them (import_files.py), read the way the
// import worker reads them.

const FILES = [
  'tab-first-empty.tsv',
  'windows-1252.csv',
  'windows-1252-sheet-task.csv',
  'sheets-with-notes.xlsx',
  'only-notes.xlsx',
  'notes-and-parts-without-quantity.xlsx',
  'across-pieces.xlsx',
  'oversized-sheet.xlsx',
];
let directory: string;

beforeAll(() => {
  directory = temp_dir();
  make_import_files(directory, FILES);
}, 60_000);

function read(name: string, kind: '1d' | '2d' = '1d', section: ImportRequest['section'] = 'parts'): ImportAnswer {
  const bytes = readFileSync(join(directory, name));
  try {
    return import_file({ name, bytes, kind, unit: 'mm', section });
  } catch (error) {
    return { error: `Error: ${(error as Error).message}` };
  }
}

function cut_rows(answer: ImportAnswer) {
  if ('error' in answer) return answer;
  return answer.rows.map((row) => {
    const { label, length, quantity, priority } = row.data as Record<string, string>;
    return [label, length, quantity, priority];
  });
}

describe('text lists', () => {
  test('an empty first cell of a tab-separated row keeps every column in place', () => {
    expect(cut_rows(read('tab-first-empty.tsv'))).toEqual([
      ['Cut 1', '12000', '4', '140'],
      ['Rail', '980', '6', ''],
      ['Cut 3', '760', '5', '2'],
    ]);
  });

  test('a CSV saved as Windows-1252 reads its letters right and says how it was read', () => {
    const answer = read('windows-1252.csv');
    expect('error' in answer ? answer.error : answer.rows.map((row) => row.data)).toMatchObject([
      { label: 'Bügel Ø12', material: 'Stahl', profile: 'Flach 50×5' },
      { label: 'Träger – Süd', profile: 'IPE 200' },
    ]);
    const warning = 'windows-1252.csv is not valid UTF-8 text; it was read as Windows-1252.';
    expect(answer).toMatchObject({ warnings: [warning] });
    expect(read('windows-1252-sheet-task.csv', '2d')).toMatchObject({
      rows: [{ data: { name: 'Knotenblech Ä' } }],
      warnings: ['windows-1252-sheet-task.csv is not valid UTF-8 text; it was read as Windows-1252.'],
    });
  });
});

describe('workbooks with several sheets', () => {
  test('a sheet of notes beside the parts list is skipped with a warning that names it', () => {
    expect(cut_rows(read('sheets-with-notes.xlsx'))).toEqual([
      ['Frame', '1250', '4', ''],
      ['Rail', '980', '6', ''],
    ]);
    expect(read('sheets-with-notes.xlsx')).toMatchObject({
      warnings: ['sheets-with-notes.xlsx sheet Notes was skipped: it holds no recognisable part or stock table.'],
    });
  });

  test.each([
    // With no sheet giving rows, the first sheet's reasons refuse the file.
    ['only-notes.xlsx', 'Error: XLSX sheet Notes is missing a label column.\nXLSX sheet Notes is missing a length column.\nXLSX sheet Notes is missing a quantity column.'],
    // A parts table that lacks a column is still a parts table: its fault refuses the file.
    ['notes-and-parts-without-quantity.xlsx', 'Error: XLSX sheet Parts is missing a quantity column.'],
  ])('%s is refused, and the message names the sheet, not CSV', (name, error) => {
    expect(read(name)).toEqual({ error });
  });

  test('sheet-task lists name the sheet that lacks a column', () => {
    expect(read('sheets-with-notes.xlsx', '2d')).toMatchObject({
      warnings: [
        'sheets-with-notes.xlsx Notes is missing a name column.',
        'sheets-with-notes.xlsx Notes is missing a width column.',
        'sheets-with-notes.xlsx Notes is missing a height column.',
        'sheets-with-notes.xlsx Parts is missing a height column.',
      ],
    });
  });
});

describe('worksheets read as a stream', () => {
  test('pieces that end inside characters, tags and entities read the same, stored or compressed', () => {
    for (const name of ['across-pieces.xlsx', 'across-pieces-stored.xlsx']) {
      const [sheet, ...rest] = read_xlsx_sheets(name, readFileSync(join(directory, name)));
      expect(rest).toEqual([]);
      expect(sheet!.sheetName).toBe('Längen');
      expect(sheet!.headers).toEqual(['bezeichnung', 'l_nge', 'anzahl']);
      expect(sheet!.rows).toHaveLength(6000);
      sheet!.rows.forEach((row, i) => {
        expect(row.cells).toEqual([`Träger ✓ ${i} & <Ø${i % 7}>`, String(1000 + i), String(1 + (i % 9))]);
      });
    }
  });

  test('a small file whose worksheet inflates beyond the limit is refused as too large', () => {
    expect(read('oversized-sheet.xlsx')).toEqual({ error: 'Error: XLSX ZIP entry xl/worksheets/sheet1.xml is too large.' });
  });
});
