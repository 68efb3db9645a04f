import { describe, expect, test } from 'vitest';
import { drawing_readers } from '../../src/lib/drawing/dispatch';
import { import_file, type ImportRequest } from '../../src/lib/import/dispatch';
import {
  attachment_report,
  change_sheet_item,
  chosen_file,
  confirm_sheet_units,
  file_blocks,
  file_needs_review,
  file_rows,
  total_counts,
  type ChosenFile,
} from '../../src/lib/importDialog/importFiles';
import { default_task_settings } from '../../src/lib/task/settings';
import type { Task } from '../../src/records/types';
import { fixture } from '../drawing/fixtures';

function task(kind: '1d' | '2d', unit = 'mm'): Pick<Task, 'kind' | 'settings'> {
  return { kind, settings: { ...default_task_settings(kind), unit } };
}

/** A file read the way the dialog reads it: through the import worker's own dispatch. */
function read(name: string, text: string, kind: '1d' | '2d', unit = 'mm', section: ImportRequest['section'] = 'both'): ChosenFile {
  const bytes = new TextEncoder().encode(text);
  const answer = import_file({ name, bytes, kind, unit, section }, drawing_readers) as Record<string, unknown>;
  if ('error' in answer) throw new Error(String(answer.error));
  return chosen_file(name, bytes, answer);
}

describe('list files of a linear task', () => {
  test('a list declared in cm imported into an mm task multiplies lengths by 10', () => {
    const file = read('cuts.csv', 'Label,Length (cm),Quantity,Profile width\nFrame,125.5,4,4\nRail,98,6,\n', '1d');
    expect(file_blocks(file, task('1d'), 'auto')).toBe(false);
    const rows = file_rows(file, task('1d'), 'both', 'auto');
    expect(rows.map((row) => [row.data.length, row.data.sourceLengthUnit, row.data.sourceLengthUnitIssue])).toEqual([
      ['1255', 'cm', ''],
      ['980', 'cm', ''],
    ]);
    expect(attachment_report(file, task('1d'), 'auto')).toEqual({ warnings: [], inputUnit: 'auto', detectedUnits: ['cm'] });
  });

  test('without declared units "auto" blocks until a unit is chosen for the file or for all lists', () => {
    const file = read('cuts.csv', 'Label,Length,Quantity\nFrame,1250,4\n', '1d', 'cm');
    expect(file_blocks(file, task('1d', 'cm'), 'auto')).toBe(true);
    expect(file_needs_review(file, task('1d', 'cm'), 'auto')).toBe(true);
    expect(() => file_rows(file, task('1d', 'cm'), 'both', 'auto')).toThrow('cuts.csv: confirm the source length units before importing.');
    // "Confirm cm" sets the file's own unit; a unit for all lists does as well.
    expect(file_blocks({ ...file, listUnit: 'cm' }, task('1d', 'cm'), 'auto')).toBe(false);
    expect(file_rows(file, task('1d', 'cm'), 'both', 'meter')[0]!.data).toMatchObject({ length: '125000', sourceLengthUnit: 'meter' });
    expect(attachment_report({ ...file, listUnit: 'cm' }, task('1d', 'cm'), 'auto')).toMatchObject({ inputUnit: 'cm', detectedUnits: [] });
  });

  test('two length columns block until one is chosen; a converted length must stay positive', () => {
    const two = read('cuts.csv', 'Label,Length mm,Stock length,Quantity\nFrame,1250,1300,4\n', '1d');
    expect(file_blocks(two, task('1d'), 'mm')).toBe(true);
    expect(() => file_rows(two, task('1d'), 'both', 'mm')).toThrow('cuts.csv: choose one length column before importing.');
    const tiny = read('cuts.csv', 'Label,Length (mm),Quantity\nFrame,1e-323,4\n', '1d', 'feet');
    expect(() => file_rows(tiny, task('1d', 'feet'), 'both', 'auto')).toThrow(
      'cuts.csv: the converted length must be positive and finite.',
    );
  });
});

describe('drawings', () => {
  test('a sheet drawing without units blocks until confirmed; inch scales every outline and its hash', () => {
    const file = read('no-units.dxf', fixture('no-units.dxf'), '2d');
    const report = file.report!;
    expect(report.unitStatus).toBe('requires_confirmation');
    expect(file_blocks(file, task('2d'), 'auto')).toBe(true);
    const inch = confirm_sheet_units(report, 'inch');
    const [before, after] = [report.items[0]!, inch.items[0]!];
    expect(after.widthMm).toBeCloseTo(before.widthMm * 25.4, 9);
    expect(after.collisionGeometryMm.outer[1]!.x).toBeCloseTo(before.collisionGeometryMm.outer[1]!.x * 25.4, 9);
    expect(after.geometryHash).not.toBe(before.geometryHash);
    expect(after).toMatchObject({ status: 'ready', reviewAccepted: true, issues: [] });
    expect(inch).toMatchObject({ unitStatus: 'confirmed', interpretedUnit: 'inch', detectedUnit: 'inch' });
    expect(inch.physicalDimensionsMm).toEqual({ width: after.widthMm, height: after.heightMm });
    expect(file_blocks({ ...file, report: inch }, task('2d'), 'auto')).toBe(false);
  });

  test('drawing rows keep their ids for a retry; two files alike in name and size give two sets', () => {
    const text = fixture('circle-in-rectangle.dxf');
    const first = read('plate.dxf', text, '2d', 'cm');
    const second = read('plate.dxf', text, '2d', 'cm');
    expect(first.report!.items[0]!.id).toBe(second.report!.items[0]!.id);
    const rows = file_rows(first, task('2d', 'cm'), 'parts', 'auto');
    expect(file_rows(first, task('2d', 'cm'), 'parts', 'auto').map((row) => row.id)).toEqual(rows.map((row) => row.id));
    const others = file_rows(second, task('2d', 'cm'), 'parts', 'auto').map((row) => row.id);
    expect(others.some((id) => rows.some((row) => row.id === id))).toBe(false);
    const item = first.report!.items[0]!;
    expect(rows[0]!.data).toMatchObject({
      id: rows[0]!.id,
      name: item.name,
      width: item.widthMm / 10,
      height: item.heightMm / 10,
      geometryMm: item.collisionGeometryMm,
      geometryHash: item.geometryHash,
      sourceFileName: 'plate.dxf',
      sourceFormat: 'dxf',
    });
    // Stock takes its items as remnants with confirmed voids.
    const stockFile = read('plate.dxf', text, '2d', 'mm', 'stock');
    expect(file_rows(stockFile, task('2d'), 'stock', 'auto')[0]!.data).toMatchObject({ quantity: 1, isRemnant: true, voidsConfirmed: true });
  });

  test('ignored contours leave the count and the blocking; member files count included members', () => {
    const file = read('duplicates.dxf', fixture('duplicate-outlines.dxf'), '2d');
    expect(file.report!.items.map((item) => item.status)).toContain('needs_review');
    expect(file_blocks(file, task('2d'), 'auto')).toBe(true);
    const pending = file.report!.items.filter((item) => item.status !== 'ready');
    let report = file.report!;
    for (const item of pending) report = change_sheet_item(report, item.id, { role: 'ignore' });
    const settled = { ...file, report };
    expect(file_blocks(settled, task('2d'), 'auto')).toBe(false);
    expect(total_counts([settled]).items).toBe(file.report!.items.length - pending.length);
    report = change_sheet_item(file.report!, pending[0]!.id, { reviewAccepted: true });
    expect(report.items.find((item) => item.id === pending[0]!.id)!.status).toBe('ready');
  });
});
