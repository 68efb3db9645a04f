// Every CSV the page writes is opened in spreadsheets, and its texts come from customer lists:
// no text may come out as a cell a spreadsheet takes for a formula, while numbers stay numbers.
import { execFileSync } from 'node:child_process';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { linear_context, sheet_settings } from '../../../src/lib/export/context';
import { package_csv, production_package } from '../../../src/lib/export/productionPackage';
import { placement_csv } from '../../../src/lib/export/sheetFiles';
import { summary_csv } from '../../../src/lib/export/summaryCsv';
import type { JsonObject } from '../../../src/lib/export/values';
import { purchase_list_csv, type MaterialRequirements } from '../../../src/lib/purchaseList';
import { read_number } from '../../../src/lib/text/numbers';
import { copy, fixture_run } from '../../helpers/exportFixtures';
import { has_libreoffice, libreoffice_convert, temp_dir } from '../../helpers/python';

// Control characters before the sign count like blanks: LibreOffice drops a leading NUL and runs
// the formula behind it.
const FORMULA_STARTS = ['=', '+', '-', '@', '\t', '\n', '\u0000=', '\u0000+', '\u001b-', '\u007f@', '\u0085=', ' \u0000\u0001='];
// Keys whose texts the writers compute with rather than write as user text.
const KEPT_KEYS = new Set(['unit', 'kind', 'options', 'createdAt', 'lengthBasis']);

/**
 * The value with every text made to start like a formula ("=S1-1", "+6 m flat", "@Steel", a
 * leading tab or line feed), the same text always the same way so ids still match up.
 */
function hostile<T>(value: T, made = new Map<string, string>()): T {
  if (typeof value === 'string') {
    let text = made.get(value);
    if (text === undefined) {
      text = `${FORMULA_STARTS[made.size % FORMULA_STARTS.length]}${value === '' ? '1+2' : value}`;
      made.set(value, text);
    }
    return text as T;
  }
  if (Array.isArray(value)) return value.map((item) => hostile(item, made)) as T;
  if (value !== null && typeof value === 'object') {
    return Object.fromEntries(
      Object.entries(value).map(([key, item]) => [key, KEPT_KEYS.has(key) ? item : hostile(item, made)]),
    ) as T;
  }
  return value;
}

/** The cells of a CSV text (quoted cells may hold separators, quotes and line breaks). */
function csv_cells(text: string): string[] {
  const cells: string[] = [];
  let cell = '';
  let quoted = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i]!;
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') (cell += '"'), (i += 1);
      else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === ',' || c === '\n') cells.push(cell), (cell = '');
    else if (c !== '\r') cell += c;
  }
  cells.push(cell);
  return cells;
}

/** A cell a spreadsheet would read as a formula: a formula start that is not a plain number. */
function reads_as_formula(cell: string): boolean {
  return (/^[\s\p{Cc}]*[=+\-@]/u.test(cell) || /^[\t\r\n]/.test(cell)) && !(cell.trim() === cell && Number.isFinite(read_number(cell)));
}

const linear = fixture_run('linear-run');
const sheet = fixture_run('sheet-run');
const hostileLinear = hostile({ task: linear.task, run: linear.run, result: linear.result });
const hostileSheet = hostile({ task: sheet.task, run: sheet.run, result: sheet.result });
// A part left of the sheet's origin: its coordinate is a number and must stay one.
const sheetResult = copy(hostileSheet.result);
((sheetResult.sheets as JsonObject[])[0]!.placements as JsonObject[])[0]!.x = -3.5;

const requirements: MaterialRequirements = hostile({
  jobName: 'Hall North',
  generatedAt: '2024-03-01T10:00:00+00:00',
  complete: false,
  knownPurchaseCost: 1234.5,
  unpricedPieces: 3,
  warnings: ['check remnant'],
  lines: [
    {
      kind: '1d', label: 'Bar', material: 'Steel', grade: 'S275', profile: 'IPE 200', thickness: null, length: 6000,
      width: null, specialStock: false, required: 3, committed: 0, available: 0, toPurchase: 3, unitCost: -2, taskNames: ['Frames'],
    },
  ],
  tasks: [{ taskName: 'Frames', runId: 'run-1', revision: 3, unplaced: 0, utilization: 87.25, reusableOffcuts: null }],
});

const firstPlan = (hostileLinear.result.plans as JsonObject[])[0]!;
const firstPlacement = ((sheetResult.sheets as JsonObject[])[0]!.placements as JsonObject[])[0]!;
const job = ((hostileLinear.run.metadata as JsonObject).draftSettings as JsonObject).job as JsonObject;
const guarded = (value: unknown) => `'${String(value)}`;

// Each writer with texts it must have written guarded, and numbers it must have left alone.
const WRITERS: { name: string; csv: () => string; guarded: string[]; numbers: string[] }[] = [
  {
    name: 'summary',
    csv: () => summary_csv(hostileLinear.result, 'mm'),
    guarded: [guarded(firstPlan.stockInstanceId), guarded(firstPlan.stockLabel)],
    numbers: ['6000'],
  },
  {
    name: 'production-package',
    csv: () => package_csv(production_package(linear_context(hostileLinear.task, hostileLinear.run, hostileLinear.result))),
    guarded: [guarded(firstPlan.stockInstanceId), guarded(firstPlan.stockLabel), guarded(job.customer), guarded(job.notes)],
    numbers: ['6000', '14.243'],
  },
  {
    name: 'placement',
    csv: () => placement_csv(sheet_settings(hostileSheet.task, hostileSheet.run), sheetResult),
    guarded: [guarded(firstPlacement.partName), guarded(firstPlacement.partInstanceId)],
    numbers: ['-3.5'],
  },
  {
    name: 'purchase-list',
    csv: () => purchase_list_csv(requirements, '-Plan B'),
    guarded: [guarded(requirements.lines[0]!.label), "'-Plan B"],
    numbers: [],
  },
];

describe('CSV cells a spreadsheet could run', () => {
  test.for(WRITERS)('$name CSV writes no text as a formula, and numbers as numbers', ({ csv, guarded, numbers }) => {
    const cells = csv_cells(csv());
    expect(cells.filter(reads_as_formula)).toEqual([]);
    for (const cell of [...guarded, ...numbers]) expect(cells).toContain(cell);
  });

  // One LibreOffice start for all four files: a fresh profile starts slowly on a busy machine.
  test.skipIf(!has_libreoffice)('LibreOffice opens every written CSV without a formula cell', ({ onTestFinished }) => {
    const directory = temp_dir();
    onTestFinished(() => rmSync(directory, { recursive: true, force: true }));
    const paths = WRITERS.map(({ name, csv }) => {
      const path = join(directory, `${name}.csv`);
      writeFileSync(path, csv());
      return path;
    });
    libreoffice_convert(paths, 'xlsx', directory);
    const script = [
      'import json, sys, openpyxl',
      'out = {}',
      'for path in sys.argv[1:]:',
      '    sheet = openpyxl.load_workbook(path).active',
      '    cells = [c for row in sheet.iter_rows() for c in row if c.value is not None]',
      '    out[path] = {"formulas": [c.value for c in cells if c.data_type == "f"],',
      '                 "numbers": [c.value for c in cells if c.data_type == "n"]}',
      'print(json.dumps(out))',
    ].join('\n');
    const books = paths.map((path) => path.replace(/\.csv$/, '.xlsx'));
    const read = JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, ...books], { encoding: 'utf8' })) as Record<
      string,
      { formulas: unknown[]; numbers: number[] }
    >;
    for (const book of books) {
      expect(readFileSync(book).length).toBeGreaterThan(0);
      expect(read[book]!.formulas, book).toEqual([]);
    }
    expect(read[books[2]!]!.numbers).toContain(-3.5);
  }, 180_000);
});
