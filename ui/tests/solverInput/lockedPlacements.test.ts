import { describe, expect, test } from 'vitest';
import { build_solver_input } from '../../src/lib/solverInput/buildInput';
import { DROP_REASONS, dropped_locks_notice, type LockEntry } from '../../src/lib/solverInput/lockedPlacements';
import type { NestingDocument } from '../../src/lib/solverInput/sheetAssembly';
import { default_task_settings } from '../../src/lib/task/settings';
import type { TaskRow, TaskSnapshot } from '../../src/records/types';

type Data = Record<string, unknown>;

const PART: TaskRow = {
  id: 'bracket',
  section: 'parts',
  position: 0,
  data: { name: 'Bracket', shape: 'rectangle', width: 100, height: 50, diameter: 0, quantity: 3, materialCode: 'Steel', grade: '', thickness: null, rotationRule: 'right_angles', priority: 0 },
};
const SHEET: TaskRow = {
  id: 'plate',
  section: 'stock',
  position: 0,
  data: { name: 'Plate', width: 1000, height: 500, quantity: 2, materialCode: 'Steel', grade: '', thickness: null, cost: null, isRemnant: false },
};

function rect(x: number, y: number, w: number, h: number) {
  return [
    { x, y },
    { x: x + w, y },
    { x: x + w, y: y + h },
    { x, y: y + h },
  ];
}

/** A placement as the solver writes it; `area` and `mirrored` stand for the fields the page passes back untouched. */
function lock(copy: number, outer: { x: number; y: number }[], fields: Data = {}): LockEntry {
  const xs = outer.map((p) => p.x);
  const ys = outer.map((p) => p.y);
  return {
    sheetDefinitionId: 'plate',
    placement: {
      partDefinitionId: 'bracket',
      partInstanceId: `bracket-${copy}`,
      partName: 'Bracket',
      sheetInstanceId: 'plate-1',
      x: Math.min(...xs),
      y: Math.min(...ys),
      rotationDeg: 0,
      mirrored: false,
      outer,
      holes: [],
      bounds: { minX: Math.min(...xs), minY: Math.min(...ys), maxX: Math.max(...xs), maxY: Math.max(...ys) },
      area: 5000,
      locked: true,
      manuallyEdited: true,
      ...fields,
    },
  };
}

function build(locks: unknown, rows: TaskRow[] = [PART, SHEET], options: Data = {}) {
  const defaults = default_task_settings('2d');
  const snapshot: TaskSnapshot = {
    task: {
      id: 't',
      jobId: 'j',
      name: 'Plates',
      kind: '2d',
      revision: 1,
      status: 'draft',
      settings: { ...defaults, options: { ...defaults.options, ...options }, lockedPlacements: locks },
    },
    rows,
  };
  const answer = build_solver_input(snapshot);
  if ('error' in answer) throw new Error(answer.error);
  return { input: answer.input as NestingDocument, dropped: answer.droppedLocks };
}

const with_part = (data: Data): TaskRow => ({ ...PART, data: { ...PART.data, ...data } });
const with_sheet = (data: Data): TaskRow => ({ ...SHEET, data: { ...SHEET.data, ...data } });

describe('stored locks held against the current input', () => {
  test('a lock that still fits is sent exactly as stored, every field included', () => {
    // Turned a quarter: the 100 × 50 part stands 50 wide and 100 high.
    const turned = lock(2, rect(10, 20, 50, 100), { rotationDeg: 90 });
    turned.placement.outer = [
      { x: 60, y: 20 },
      { x: 60, y: 120 },
      { x: 10, y: 120 },
      { x: 10, y: 20 },
    ];
    const flat = lock(1, rect(200, 200, 100, 50));
    const { input, dropped } = build([turned, flat]);
    expect(dropped).toEqual([]);
    expect(input.lockedPlacements).toEqual([turned, flat]);
  });

  test.each([
    ['its part row is gone', [{ ...PART, id: 'other' }, SHEET], lock(1, rect(10, 10, 100, 50)), DROP_REASONS.partGone],
    ['its sheet row is gone', [PART, { ...SHEET, id: 'other' }], lock(1, rect(10, 10, 100, 50)), DROP_REASONS.sheetGone],
    ['its copy number exceeds the quantity', [with_part({ quantity: 1 }), SHEET], lock(2, rect(10, 10, 100, 50)), DROP_REASONS.copyBeyond],
    ['its instance id has another form', [PART, SHEET], lock(1, rect(10, 10, 100, 50), { partInstanceId: 'bracket' }), DROP_REASONS.copyBeyond],
    ['the part was resized', [with_part({ width: 120 }), SHEET], lock(1, rect(10, 10, 100, 50)), DROP_REASONS.outline],
    ['its rotation no longer gives its outline', [PART, SHEET], lock(1, rect(10, 10, 100, 50), { rotationDeg: 90 }), DROP_REASONS.outline],
    ['the part took another material', [with_part({ materialCode: 'Alu' }), SHEET, { ...with_sheet({ materialCode: 'Alu' }), id: 'alu' }], lock(1, rect(10, 10, 100, 50)), DROP_REASONS.material],
    ['the sheet shrank under it', [PART, with_sheet({ width: 100 })], lock(1, rect(10, 10, 100, 50)), DROP_REASONS.outside],
  ])('a lock is left out when %s', (_name, rows, entry, reason) => {
    const { input, dropped } = build([entry], rows);
    expect(input.lockedPlacements).toEqual([]);
    expect(dropped).toEqual([{ partName: 'Bracket', partInstanceId: entry.placement.partInstanceId, sheetInstanceId: 'plate-1', reason }]);
  });

  test('a lock at the margin stays; a larger margin lets it go', () => {
    const atMargin = [lock(1, rect(5, 5, 100, 50))];
    expect(build(atMargin, [PART, SHEET], { edgeMargin: 5 }).dropped).toEqual([]);
    expect(build(atMargin, [PART, SHEET], { edgeMargin: 8 }).dropped.map((d) => d.reason)).toEqual([DROP_REASONS.outside]);
  });

  test('of two locks that collide, or break the gap, the earlier stays; repeats of a copy go', () => {
    const first = lock(1, rect(10, 10, 100, 50));
    const overlapping = lock(2, rect(60, 30, 100, 50));
    const tooClose = lock(3, rect(112, 10, 100, 50));
    const repeat = lock(1, rect(400, 300, 100, 50));
    const { input, dropped } = build([first, overlapping, tooClose, repeat], [PART, SHEET], { partGap: 3 });
    expect(input.lockedPlacements).toEqual([first]);
    expect(dropped.map((d) => [d.partInstanceId, d.reason])).toEqual([
      ['bracket-2', DROP_REASONS.conflict],
      ['bracket-3', DROP_REASONS.conflict],
      ['bracket-1', DROP_REASONS.repeated],
    ]);
  });

  test('locks on different sheet instances are laid out apart', () => {
    const a = lock(1, rect(10, 10, 100, 50));
    const b = lock(2, rect(10, 10, 100, 50), { sheetInstanceId: 'plate-2' });
    expect(build([a, b]).input.lockedPlacements).toEqual([a, b]);
  });

  test('unreadable entries are left out; a missing list is no lock at all', () => {
    expect(build(undefined).input.lockedPlacements).toEqual([]);
    const { dropped } = build([null, { sheetDefinitionId: 'plate' }]);
    expect(dropped.map((d) => d.reason)).toEqual([DROP_REASONS.unreadable, DROP_REASONS.unreadable]);
  });

  test('the notice names every lock left out', () => {
    expect(dropped_locks_notice([])).toBe('');
    expect(
      dropped_locks_notice([
        { partName: 'Bracket', partInstanceId: 'bracket-2', sheetInstanceId: 'plate-1', reason: DROP_REASONS.outside },
        { partName: '', partInstanceId: '', sheetInstanceId: '', reason: DROP_REASONS.unreadable },
      ]),
    ).toBe(
      'Locked placements left out of this run, so the search places these parts freely: ' +
        'Bracket (bracket-2) on plate-1: it no longer fits inside the sheet with the current edge margin; ' +
        'Part (unknown copy) on its sheet: the stored placement cannot be read.',
    );
  });
});
