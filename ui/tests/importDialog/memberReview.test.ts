import { describe, expect, test } from 'vitest';
import { import_member_drawing } from '../../src/lib/drawing/memberDrawing';
import type { LinearDrawingReport, MemberItem } from '../../src/lib/drawing/types';
import { file_counts, type ChosenFile } from '../../src/lib/importDialog/importFiles';
import {
  add_member,
  choose_basis,
  choose_unit_mode,
  confirm_member_unit,
  edit_member,
  include_layer,
  manual_member,
  member_layers,
  member_rows,
  members_need_review,
  row_preview,
  type_length,
  FILE_PREVIEW_BUDGET,
} from '../../src/lib/memberReview/memberReview';
import { fixture } from '../drawing/fixtures';

function members(name: string, unit = 'mm'): LinearDrawingReport {
  const result = import_member_drawing(name, fixture(name), unit);
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

function item(fields: Partial<MemberItem>): MemberItem {
  return {
    id: fields.id ?? crypto.randomUUID(),
    name: 'Member',
    included: true,
    lengthMm: '1000',
    quantity: '1',
    basis: 'longest',
    unsupported: false,
    notes: [],
    ...fields,
  };
}

function report(items: MemberItem[], fields: Partial<LinearDrawingReport> = {}): LinearDrawingReport {
  return {
    schemaVersion: 1,
    fileName: 'frame.dxf',
    sourceFormat: 'dxf',
    interpretedUnit: 'mm',
    unitStatus: 'declared',
    detectedUnit: 'mm',
    fallbackUnit: 'mm',
    items,
    issues: [],
    requiresManualLength: false,
    ...fields,
  };
}

describe('member drawing review', () => {
  test('a drawing without units needs review until they are confirmed; lengths stay', () => {
    const unknown = members('no-units.dxf', 'mm');
    expect(unknown.unitStatus).toBe('requires_confirmation');
    expect(members_need_review(unknown)).toBe(true);
    const lengths = unknown.items.map((i) => i.lengthMm);
    const auto = choose_unit_mode(unknown, 'auto');
    expect(auto.unitStatus).toBe('requires_confirmation');
    expect(auto.issues.filter((i) => i.code === 'unit_confirmation_required')).toEqual([
      { code: 'unit_confirmation_required', severity: 'warning', message: 'Units unknown — confirm the drawing units before importing.' },
    ]);
    const confirmed = confirm_member_unit(auto);
    expect(confirmed).toMatchObject({ unitStatus: 'confirmed', interpretedUnit: 'mm', unitMode: 'mm' });
    expect(confirmed.items.map((i) => i.lengthMm)).toEqual(lengths);
    expect(confirmed.issues.some((i) => i.code.startsWith('unit_'))).toBe(false);
    expect(members_need_review(confirmed)).toBe(false);
  });

  test('switching a declared-mm drawing to inch scales measured lengths and spans, not typed ones', () => {
    const start = report([
      item({ id: 'a', lengthMm: '100', widthMm: 100, heightMm: 20, basis: 'longest' }),
      item({ id: 'b', lengthMm: '50', lineLengthMm: 50, basis: 'line' }),
      item({ id: 'c', lengthMm: '777', basis: 'manual' }),
    ]);
    const inch = choose_unit_mode(start, 'inch');
    expect(inch.items.map((i) => [i.lengthMm, i.widthMm, i.heightMm, i.lineLengthMm])).toEqual([
      ['2540', 2540, 508, undefined],
      ['1270', undefined, undefined, 1270],
      ['777', undefined, undefined, undefined],
    ]);
    expect(inch).toMatchObject({ unitStatus: 'confirmed', interpretedUnit: 'inch', unitMode: 'inch' });
    // Back to auto: the declared unit again, every measured length back where it was.
    expect(choose_unit_mode(inch, 'auto').items.map((i) => i.lengthMm)).toEqual(['100', '50', '777']);
  });

  test('the length basis picks a measurement; typing a length makes it an entered one', () => {
    let r = report([item({ id: 'a', widthMm: 120, heightMm: 2400, lengthMm: '120', basis: 'x', lineLengthMm: undefined })]);
    r = choose_basis(r, 'a', 'longest');
    expect(r.items[0]).toMatchObject({ basis: 'longest', lengthMm: '2400' });
    expect(choose_basis(r, 'a', 'line').items[0]!.lengthMm).toBe('0');
    expect(choose_basis(r, 'a', 'manual').items[0]).toMatchObject({ basis: 'manual', lengthMm: '2400' });
    expect(type_length(r, 'a', '2390').items[0]).toMatchObject({ basis: 'manual', lengthMm: '2390' });
    const header = report([item({ id: 'h', basis: 'manual', headerLengthsMm: [5990, 6000] })], { sourceFormat: 'dstv' });
    expect(choose_basis(header, 'h', 'header').items[0]!.lengthMm).toBe('6000');
  });

  test('an unsupported member blocks until its length is entered, or it is excluded', () => {
    const blocked = report([item({ id: 'u', unsupported: true, basis: 'line' }), item({ id: 'ok' })]);
    expect(members_need_review(blocked)).toBe(true);
    const manual = choose_basis(blocked, 'u', 'manual');
    expect(manual.items[0]!.lengthMm).toBe('');
    expect(members_need_review(manual)).toBe(true);
    expect(members_need_review(type_length(manual, 'u', '1500'))).toBe(false);
    expect(members_need_review(edit_member(blocked, 'u', { included: false }))).toBe(false);
  });

  test.each([
    ['a blank name', { name: '  ' }],
    ['a blank length', { lengthMm: '' }],
    ['a length that is no number', { lengthMm: '12 m' }],
    ['a zero length', { lengthMm: '0' }],
    ['a fractional quantity', { quantity: '1.5' }],
    ['a zero quantity', { quantity: '0' }],
    ['a quantity beyond the safe integers', { quantity: '9007199254740993' }],
  ])('%s is an open point', (_name, fields) => {
    expect(members_need_review(report([item(fields)]))).toBe(true);
    expect(members_need_review(report([item({ ...fields, included: false })]))).toBe(false);
  });

  test('members become rows in the task unit, keeping grade and profile only where the member has them', () => {
    const r = report([
      item({ id: 'a', name: ' Post ', lengthMm: '2400', quantity: '3', grade: '', profile: 'RHS 40' }),
      item({ id: 'b', lengthMm: '600', included: false }),
      item({ id: 'c', name: 'Rail', lengthMm: '1250', basis: 'manual' }),
    ]);
    const rows = member_rows(r, 'cm', 'parts', { rowId: (member) => `row-${member.id}` });
    expect(rows.ok && rows.value).toEqual([
      {
        id: 'row-a',
        section: 'parts',
        position: 0,
        data: {
          id: 'row-a',
          label: 'Post',
          length: '240',
          quantity: '3',
          priority: '',
          grade: '',
          profile: 'RHS 40',
          sourceFileName: 'frame.dxf',
          sourceFormat: 'dxf',
          sourceImportItemId: 'a',
          lengthBasis: 'longest',
        },
      },
      {
        id: 'row-c',
        section: 'parts',
        position: 1,
        data: {
          id: 'row-c',
          label: 'Rail',
          length: '125',
          quantity: '1',
          priority: '',
          sourceFileName: 'frame.dxf',
          sourceFormat: 'dxf',
          sourceImportItemId: 'c',
          lengthBasis: 'manual',
        },
      },
    ]);
    const stock = member_rows(r, 'mm', 'stock');
    expect(stock.ok && stock.value[0]!.data).toMatchObject({ cost: '', length: '2400' });
    expect(member_rows(report([item({ quantity: 'x' })]), 'mm', 'parts')).toEqual({
      ok: false,
      error: 'Review the drawing units, cut lengths and quantities before importing.',
    });
  });

  test('a preview whose texts make it too long is stored without texts; the file budget bounds the copies', () => {
    const path = { d: 'M 0 0 L 10 0 L 10 10 Z', filled: false, layer: 'Outline' };
    const text = { layer: 'Notes', lines: ['x'.repeat(1000)], height: 2, anchor: 'start' as const, matrix: [1, 0, 0, 1, 0, 0] as [number, number, number, number, number, number] };
    const preview = { paths: [path], texts: Array.from({ length: 450 }, () => text), layers: ['Outline', 'Notes'], bounds: { x: 0, y: -10, width: 10, height: 10 }, omitted: [] };
    const big = report([item({})], { preview });
    const stored = row_preview(big)!;
    expect(stored.faces).toEqual([{ code: 'dxf', name: 'Drawing', paths: [path], bounds: preview.bounds }]);

    // A preview of ~300,000 characters: a 2,000,000-character budget carries it on six rows.
    const heavy = { ...preview, paths: [{ ...path, d: `M 0 0${' L 1 1'.repeat(50_000)} Z` }], texts: [] };
    const many = report(Array.from({ length: 300 }, (_, n) => item({ id: `m${n}` })), { preview: heavy });
    const size = JSON.stringify(row_preview(many)).length;
    const rows = member_rows(many, 'mm', 'parts');
    if (!rows.ok) throw new Error(rows.error);
    const withPreview = rows.value.filter((row) => row.data.sourcePreview !== undefined).length;
    expect(withPreview).toBe(Math.floor(FILE_PREVIEW_BUDGET / size));
    expect(rows.value.slice(withPreview).every((row) => row.data.sourcePreview === undefined)).toBe(true);
  });

  test('layers are counted and toggled together; excluded members leave the item count', () => {
    let r = report([
      item({ id: 'a', layerName: 'MEMBERS' }),
      item({ id: 'b', layerName: 'BOLTS', included: false }),
      item({ id: 'c', layerName: 'MEMBERS' }),
    ]);
    expect(member_layers(r)).toEqual([
      { layer: 'MEMBERS', included: 2, total: 2 },
      { layer: 'BOLTS', included: 0, total: 1 },
    ]);
    r = include_layer(r, 'MEMBERS', false);
    const file = { name: 'frame.dxf', bytes: new Uint8Array(), rows: [], warnings: [], linearReport: r, rowIds: new Map() } as ChosenFile;
    expect(file_counts(file)).toEqual({ items: 0, pieces: 0 });
    const manual = manual_member(r);
    expect(manual).toMatchObject({ name: 'frame', included: true, lengthMm: '', quantity: '1', basis: 'manual' });
    expect(file_counts({ ...file, linearReport: add_member(r, manual) })).toEqual({ items: 1, pieces: 1 });
  });
});
