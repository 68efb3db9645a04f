import { describe, expect, test } from 'vitest';
import type { NestingDocument } from '../../src/lib/solverInput/sheetAssembly';
import { stock_row_from_lot } from '../../src/lib/task/rows';
import { built as built_as, refusal, row } from './build';
import { default_task_settings } from '../../src/lib/task/settings';
import type { Lot, Task, TaskRow, TaskSnapshot } from '../../src/records/types';

type Data = Record<string, unknown>;

const part = (data: Data) =>
  row('parts', { name: 'Plate', shape: 'rectangle', width: 100, height: 50, diameter: 0, quantity: 1, materialCode: 'Steel', grade: '', thickness: null, rotationRule: 'right_angles', priority: 0, ...data });
const sheet = (data: Data) =>
  row('stock', { name: 'Sheet', width: 2500, height: 1250, quantity: null, materialCode: 'Steel', grade: '', thickness: null, cost: null, isRemnant: false, ...data });

function task(settings: Data = {}, options: Data = {}): Task {
  const defaults = default_task_settings('2d');
  return {
    id: 't2',
    jobId: 'j1',
    name: 'Plates',
    kind: '2d',
    revision: 2,
    status: 'draft',
    settings: { ...defaults, ...settings, options: { ...defaults.options, ...options } },
  };
}

function snapshot(rows: TaskRow[], settings: Data = {}, options: Data = {}): TaskSnapshot {
  return { task: task(settings, options), rows };
}

const built = (snap: TaskSnapshot) => built_as<NestingDocument>(snap);

// The seed's definition, written out independently of the page's hash helper.
function fnv1a_units(text: string): number {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i += 1) hash = Math.imul(hash ^ text.charCodeAt(i), 16777619) >>> 0;
  return hash;
}

describe('sheet-nesting input', () => {
  test('a centimetre task is sent in millimetres, to the thousandth', () => {
    const rows = [part({ width: 12.34567, height: 5 }), sheet({ width: 250, height: 125 })];
    const input = built(snapshot(rows, { unit: 'cm' }, { partGap: 0.3, edgeMargin: 0.05 }));
    expect(input.sheets[0]).toMatchObject({ width: 2500, height: 1250 });
    expect(input.sheets[0]!.geometry.outer).toEqual([
      { x: 0, y: 0 },
      { x: 2500, y: 0 },
      { x: 2500, y: 1250 },
      { x: 0, y: 1250 },
    ]);
    expect(input.parts[0]!.geometry.outer[2]).toEqual({ x: 123.457, y: 50 });
    expect(input.options).toMatchObject({ partGap: 3, edgeMargin: 0.5 });
    expect(input).toMatchObject({ schemaVersion: 1, unit: 'mm', jobId: 'New nesting task', lockedPlacements: [] });
  });

  test('a circle is a 32-corner outline that fills its square, and never turns', () => {
    const input = built(snapshot([part({ shape: 'circle', diameter: 100, rotationRule: 'any' }), sheet({})]));
    const [circle] = input.parts;
    expect(circle!.geometry.outer).toHaveLength(32);
    expect(circle!.geometry.outer[0]).toEqual({ x: 100, y: 50 });
    expect(circle!.geometry.outer[8]).toEqual({ x: 50, y: 100 });
    expect(circle!.geometry.outer[16]).toEqual({ x: 0, y: 50 });
    expect(circle!.allowedRotations).toEqual([0]);
  });

  const ANY = Array.from({ length: 24 }, (_, k) => k * 15);
  test.each([
    ['part_settings', 'right_angles', [0, 90]],
    ['part_settings', 'any', ANY],
    ['part_settings', 'fixed', [0]],
    ['right_angles', 'any', [0, 90]],
    ['right_angles', 'fixed', [0]],
    ['any', 'right_angles', ANY],
    ['any', 'fixed', [0]],
  ])('rotation policy %s with part rule %s allows %j', (policy, rule, rotations) => {
    const input = built(snapshot([part({ rotationRule: rule }), sheet({})], {}, { rotationPolicy: policy }));
    expect(input.parts[0]!.allowedRotations).toEqual(rotations);
  });

  test('material groups compare material and grade without case or outer blanks, thickness in the task unit', () => {
    const rows = [
      part({ materialCode: 'Steel', grade: 'S275', thickness: 10 }),
      part({ materialCode: ' steel', grade: 's275 ', thickness: '10' }),
      part({ materialCode: 'Steel', grade: '', thickness: null }),
      sheet({ materialCode: 'STEEL', grade: 'S275', thickness: 10 }),
      sheet({ materialCode: 'Steel', grade: ' ', thickness: null }),
    ];
    const input = built(snapshot(rows));
    expect(input.parts.map((p) => p.materialGroup)).toEqual(['steel::s275::10', 'steel::s275::10', 'steel::unspecified::unspecified']);
    expect(input.sheets.map((s) => s.materialGroup)).toEqual(['steel::s275::10', 'steel::unspecified::unspecified']);
  });

  test('a sheet taken from a 9.525 mm lot in an inch task meets a part typed as 0.375 in', () => {
    const inch = task({ unit: 'inch' });
    const lot: Lot = {
      id: 'lot-1', name: 'Plate lot', kind: '2d', material: 'Steel', grade: 'S355', profile: '', thickness: 9.525,
      length: 2438.4, width: 1219.2, quantity: 3, reserved: 0, cost: null, location: '', geometry: null, isRemnant: false, source: null,
    };
    const fromLot = stock_row_from_lot(inch, lot, 0);
    expect(fromLot.data.thickness).not.toBe(0.375);
    const input = built({ task: inch, rows: [part({ materialCode: 'Steel', grade: 'S355', thickness: 0.375, width: 10, height: 10 }), fromLot] });
    expect(input.sheets[0]!.materialGroup).toBe('steel::s355::0.375');
    expect(input.parts[0]!.materialGroup).toBe(input.sheets[0]!.materialGroup);
  });

  test('every problem of the rows and rules is named at once, in order', () => {
    const rows = [
      part({ name: '', width: 0, height: -1, quantity: 1.5, thickness: 0, materialCode: 'Alu' }),
      part({ name: 'Disc', shape: 'circle', diameter: 0, quantity: 0, geometryMm: { outer: [{ x: 0, y: 0 }, { x: 1, y: 0 }], holes: [] } }),
      sheet({ name: '', width: 0, height: 0, quantity: 0, thickness: -2, cost: -5 }),
      sheet({
        name: 'Offcut',
        geometryMm: { outer: [{ x: 0, y: 0 }, { x: 500, y: 0 }, { x: 500, y: 500 }], holes: [[{ x: 10, y: 10 }, { x: 20, y: 10 }, { x: 20, y: 20 }]] },
        voidsConfirmed: false,
      }),
    ];
    expect(refusal(snapshot(rows, { jobName: '  ' }, { partGap: -1, edgeMargin: -0.5 }))).toBe(
      [
        'Error: Enter a job name.',
        'Part 1 width must be positive.',
        'Part 1 height must be positive.',
        'Part 1 quantity must be a positive whole number.',
        'Part 1 thickness must be positive when provided.',
        'Disc has an invalid imported contour.',
        'Disc diameter must be positive.',
        'Disc quantity must be a positive whole number.',
        'Sheet 1 width must be positive.',
        'Sheet 1 height must be positive.',
        'Sheet 1 quantity must be a positive whole number or unlimited.',
        'Sheet 1 thickness must be positive when provided.',
        'Sheet 1 cost cannot be negative.',
        'Offcut has internal contours. In Sheets and plates, use the highlighted checkbox on this stock card to confirm they are unavailable voids before nesting.',
        'Part gap cannot be negative.',
        'Sheet edge margin cannot be negative.',
        'Alu · Grade not specified · 0 mm has no compatible sheet or plate.',
      ].join('\n'),
    );
  });

  test('parts without a matching sheet are named by group, in the order of their labels', () => {
    const rows = [
      part({ materialCode: 'Zinc ', grade: 'Z1', thickness: 2.5 }),
      part({ materialCode: 'Alu', grade: '', thickness: null }),
      part({ materialCode: 'alu', grade: '', thickness: null }),
      sheet({ materialCode: 'Steel' }),
    ];
    expect(refusal(snapshot(rows, { unit: 'inch' }))).toBe(
      [
        'Error: Alu · Grade not specified · Thickness not specified has no compatible sheet or plate.',
        'Zinc · Z1 · 2.5 inch has no compatible sheet or plate.',
      ].join('\n'),
    );
  });

  test('empty lists ask for parts and sheets; blank rows do not count', () => {
    const blankPart = part({ name: '', materialCode: '', grade: '', width: 0, height: 0, diameter: 0, thickness: null });
    const blankSheet = sheet({ name: ' ', materialCode: '', grade: '', width: 0, height: 0, thickness: null, cost: null });
    expect(refusal(snapshot([blankPart, blankSheet]))).toBe('Error: Add at least one part.\nAdd at least one sheet or plate.');
  });

  test.each([[undefined], [null], [0], [-5], [12.5]])('a search time of %s is sent as 3000 ms', (limit) => {
    expect(built(snapshot([part({}), sheet({})], {}, { timeLimitMs: limit })).options.timeLimitMs).toBe(3000);
  });

  test('the same snapshot built twice gives the same bytes, and the seed is an unsigned number', () => {
    const rows = [
      part({ name: 'Flange', quantity: 3, geometryHash: 'g2d-1a2b3c4d' }),
      part({ name: 'Rib', quantity: 2 }),
      sheet({ quantity: 4 }),
      sheet({ name: 'Remnant', quantity: null, isRemnant: true }),
    ];
    const snap = snapshot(rows, { jobName: ' Łódź — Ærø 型材 ' });
    const first = JSON.stringify(built(snap));
    expect(JSON.stringify(built(structuredClone(snap)))).toBe(first);
    const input = JSON.parse(first) as NestingDocument;
    const [p1, p2, s1, s2] = rows.map((r) => r.id);
    const text = [' Łódź — Ærø 型材 ', `${p1}:g2d-1a2b3c4d:3`, `${p2}:manual:2`, `${s1}:manual:4`, `${s2}:manual:unlimited`].join('|');
    expect(input.deterministicSeed).toBe(fnv1a_units(text));
    expect(typeof input.deterministicSeed).toBe('number');
    expect(Number.isInteger(input.deterministicSeed) && input.deterministicSeed >= 0 && input.deterministicSeed < 2 ** 32).toBe(true);
    expect(input.jobId).toBe('Łódź — Ærø 型材');
  });
});
