import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { PLACED_INCOMPLETE, UNPLACED_INCOMPLETE, linear_context } from '../../../src/lib/export/context';
import { package_csv, production_package, type Table } from '../../../src/lib/export/productionPackage';
import { summary_csv } from '../../../src/lib/export/summaryCsv';
import type { JsonObject } from '../../../src/lib/export/values';
import { split_long_sheets, write_xlsx } from '../../../src/lib/xlsx/xlsxWriter';
import { copy, fixture_run } from '../../helpers/exportFixtures';
import { describe_with_python } from '../../helpers/python';
import { temp_dir } from '../../helpers/tempDirs';

function plain_result(plans: JsonObject[], unplaced: JsonObject[] = [], extra: JsonObject = {}): JsonObject {
  const cuts = plans.reduce((sum, plan) => sum + (plan.cuts as unknown[]).length, 0);
  return {
    summary: { stockPiecesUsed: plans.length, totalCuts: cuts, totalUnplacedCuts: unplaced.length, totalStockLength: 6000, wastePercent: 10 },
    plans,
    unplacedCuts: unplaced,
    warnings: [],
    ...extra,
  };
}

function context_of(result: JsonObject, options: JsonObject = { kerf: '3', trimStart: '10', trimEnd: '0' }) {
  const task = { name: 'Frame', kind: '1d', settings: { material: 'Steel', unit: 'mm', grade: 'S235', profile: '40x40', job: {}, options } };
  return linear_context(task, { summary: result.summary, metadata: {}, createdAt: '2026-01-01T00:00:00+00:00' }, result);
}

function table(tables: Table[], fileName: string): Table {
  return tables.find((t) => t.fileName === fileName)!;
}

function column(t: Table, name: string): unknown[] {
  const index = t.headers.indexOf(name);
  return t.rows.map((row) => row[index]);
}

const cut = (sourceCutId: string, label: string, length: number) => ({ sourceCutId, label, length });
const plan = (id: string, cuts: JsonObject[], extra: JsonObject = {}) => ({
  stockInstanceId: id,
  stockLabel: '6 m bar',
  stockLength: 6000,
  usableLength: 5990,
  cuts,
  kerfLoss: 6,
  trimLoss: 10,
  waste: 100,
  wasteClass: 'scrap',
  stockCost: null,
  ...extra,
});

describe('production package', () => {
  test('positions along a bar: trim start, then each kerf share; the last cut has none after it', () => {
    const tables = production_package(context_of(plain_result([plan('S-1', [cut('a', 'A', 1000), cut('b', 'B', 500), cut('c', 'C', 250)])])));
    const sequence = table(tables, 'cut_sequence.csv');
    expect(column(sequence, 'start_position')).toEqual([10, 1013, 1516]);
    expect(column(sequence, 'kerf_after')).toEqual([3, 3, 0]);
    expect(column(sequence, 'end_position')).toEqual([1010, 1513, 1766]);
  });

  test('piece ids count per source cut id over plans, then unplaced pieces; odd ids are cleaned', () => {
    const result = plain_result(
      [plan('S-1', [cut('Frame #2 / left', 'F', 100), cut('x', 'X', 50)]), plan('S-2', [cut('Frame #2 / left', 'F', 100)])],
      [cut('Frame #2 / left', 'F', 100), cut('###', 'Odd', 10)],
    );
    const tables = production_package(context_of(result));
    expect(column(table(tables, 'cut_sequence.csv'), 'piece_id')).toEqual(['Frame-2-left-0001', 'x-0001', 'Frame-2-left-0002']);
    expect(column(table(tables, 'unplaced.csv'), 'piece_id')).toEqual(['Frame-2-left-0003', 'piece-0001']);
    expect(column(table(tables, 'unplaced.csv'), 'reason')).toEqual([
      'No compatible stock capacity was available in this result.',
      'No compatible stock capacity was available in this result.',
    ]);
  });

  test('bars with the same cuts share a pattern; a bar without waste has no offcut', () => {
    const result = plain_result([
      plan('S-1', [cut('a', 'A', 1000)]),
      plan('S-2', [cut('a', 'A', 1000)], { waste: 0 }),
      plan('S-3', [cut('a', 'A', 999)]),
    ]);
    const tables = production_package(context_of(result));
    const patterns = table(tables, 'cut_patterns.csv');
    expect(column(patterns, 'pattern_id')).toEqual(['pattern-001', 'pattern-002']);
    expect(column(patterns, 'run_quantity')).toEqual([2, 1]);
    expect(column(patterns, 'stock_piece_numbers')).toEqual(['1 | 2', '3']);
    expect(column(patterns, 'cuts_in_order')).toEqual(['A (1000 mm)', 'A (999 mm)']);
    expect(column(table(tables, 'offcuts.csv'), 'offcut_id')).toEqual(['offcut-0001', 'offcut-0003']);
  });

  test('a grouped result names no single material; a plain one takes the task defaults', () => {
    const value = (tables: Table[], field: string) => table(tables, 'job.csv').rows.find((row) => row[0] === field)![1];
    const plainTables = production_package(context_of(plain_result([plan('S-1', [cut('a', 'A', 1)])])));
    expect([value(plainTables, 'material'), value(plainTables, 'material_grade'), value(plainTables, 'profile')]).toEqual(['Steel', 'S235', '40x40']);
    const grouped = production_package(context_of(plain_result([plan('S-1', [cut('a', 'A', 1)])], [], { materialGroups: [] })));
    expect(value(grouped, 'material')).toBe('See individual stock and part rows');
    expect(value(grouped, 'material_grade')).toBe('See individual rows');
  });

  test('a mitred cut gives a left finishing row at allowance + 50 and allowance, and no right one', () => {
    const mitred = { ...cut('m', 'M', 1000), miter: { leftAngleDeg: 45, rightAngleDeg: 0, profileWidth: 50 }, leftKerf: 4.243, blankStart: 0, blankLength: 1004.243 };
    const tables = production_package(context_of(plain_result([plan('S-1', [mitred], { miterPlanningVersion: 1 })], [], { miterPlanningVersion: 1 })));
    const operations = table(tables, 'miter_operations.csv').rows.map((row) => row.slice(3, 8));
    expect(operations).toEqual([
      ['separate_square_blank', 0, 'bar_start', 1004.243, 1004.243],
      ['finish_left_end', 45, 'blank_start', 54.243, 4.243],
    ]);
    expect(table(tables, 'stock_bars.csv').rows[0]![8]).toBe(2);
  });

  test('incomplete results are refused', () => {
    const result = plain_result([plan('S-1', [cut('a', 'A', 1)])], [cut('b', 'B', 1)]);
    const placedShort = copy(result);
    (placedShort.summary as JsonObject).totalCuts = 2;
    expect(() => production_package(context_of(placedShort))).toThrow(PLACED_INCOMPLETE);
    const unplacedShort = copy(result);
    (unplacedShort.summary as JsonObject).totalUnplacedCuts = 3;
    expect(() => production_package(context_of(unplacedShort))).toThrow(UNPLACED_INCOMPLETE);
    // The summary CSV has no such check and notes what it omits.
    expect(summary_csv(unplacedShort, 'mm').split('\n').at(-1)).toBe('unplaced_summary,2,,2 additional unplaced cuts omitted from detailed export,');
  });

  test('Python reads the package CSV: CRLF rows and one blank line between the ten tables', () => {
    const linear = fixture_run('linear-run');
    const tables = production_package(linear_context(linear.task, linear.run, linear.result), { locale: 'en-US' });
    const text = package_csv(tables);
    expect(text).not.toMatch(/[^\r]\n/);
    const dir = temp_dir('trevamorix-package');
    writeFileSync(join(dir, 'package.csv'), text);
    const script = [
      'import csv, json, sys',
      'rows = list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))',
      'blocks, current = [], []',
      'for row in rows:',
      '    if row: current.append(row)',
      '    else: blocks.append(current); current = []',
      'blocks.append(current)',
      'print(json.dumps([[b[0], len(b) - 1] for b in blocks]))',
    ].join('\n');
    const blocks = JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, join(dir, 'package.csv')], { encoding: 'utf8' })) as [string[], number][];
    expect(blocks.map(([headers, rows]) => [headers[0], rows])).toEqual(tables.map((t) => [t.headers[0], t.rows.length]));
    expect(blocks[0]![0]).toEqual(['field', 'value']);
    expect(tables.map((t) => t.name)).toEqual([
      'Job', 'Summary', 'Stock bars', 'Cut sequence', 'Parts', 'Cut patterns', 'Offcuts', 'Unplaced', 'Miter operations', 'Warnings',
    ]);
  });

  test('openpyxl reads the package workbook: one sheet per table, numbers as numbers', () => {
    const linear = fixture_run('linear-run');
    const tables = production_package(linear_context(linear.task, linear.run, linear.result), { locale: 'en-US' });
    const [described] = describe_with_python({ 'package.xlsx': write_xlsx(split_long_sheets(tables), new Date(Date.UTC(2026, 2, 4))) });
    expect(described!.testzip).toBeNull();
    expect(described!.sheets!.map((sheet) => sheet.title)).toEqual(tables.map((t) => t.name));
    const bars = described!.sheets![2]!;
    expect(bars.rows[1]!.slice(0, 6).map((c) => c.value)).toEqual(['J-1001', 'B', 1, 'S1-1', '6 m flat', 6000]);
    expect(described!.sheets![3]!.rows[1]![12]!.value).toBe('Träger');
  });
});

describe('summary CSV', () => {
  test('guards user text against formulas, as the package CSV does', () => {
    const result = plain_result([plan('=HYPERLINK("x")', [cut('a', '+SUM(A1)', 10)])], [cut('b', '@cmd', 5)]);
    const summary = summary_csv(result, 'mm');
    expect(summary).toContain(`plan,1,"'=HYPERLINK(""x"")",6 m bar,6000,5990,'+SUM(A1) 10 mm,1,6,10,100,scrap,,,,`);
    expect(summary).toContain("unplaced,1,b,'@cmd,5,,,,");
    expect(summary.endsWith('\n')).toBe(false);
    const pkg = package_csv(production_package(context_of(result)));
    expect(pkg).toContain(`"'=HYPERLINK(""x"")"`);
    expect(pkg).toContain(",'+SUM(A1),");
  });

  test('metrics carry the unit in their names and fall back where the result is silent', () => {
    const rows = summary_csv(plain_result([plan('S-1', [cut('a', 'A', 10)])]), 'inch').split('\n\n')[0]!.split('\n');
    expect(rows[0]).toBe('section,metric,value');
    expect(rows).toContain('summary,total_stock_length_inch,6000');
    expect(rows).toContain('summary,utilization_percent,90');
    expect(rows).toContain('summary,zero_waste_stock_pieces,0');
    expect(rows).toContain('summary,scrap_strategy,material_only');
  });
});
