import { describe, expect, it } from 'vitest';
import { explain_unplaced, explanation_context } from '../../src/lib/results/explanation';
import { is_stale, run_settings_task, summary_figures, usage_material_text } from '../../src/lib/results/figures';
import type { Run, Task } from '../../src/records/types';

const task: Task = { id: 't', jobId: 'j', name: 'Frames', kind: '1d', revision: 3, settings: { unit: 'mm', material: 'Steel', grade: '', profile: '40x40' }, status: 'draft' };

function run(fields: Partial<Run> = {}): Run {
  return { id: 'r', taskId: 't', revision: 3, kind: '1d', status: 'completed', summary: {}, metadata: {}, error: null, createdAt: '', ...fields };
}

const SPEC = { material: 'Steel', grade: 'S235', profile: '40x40' };

function linear_input(stockQuantity: number | null) {
  return {
    unit: 'mm',
    groupingVersion: 1,
    stock: [{ id: 'bar', label: 'Bar', length: 6000, quantity: stockQuantity, materialSpec: SPEC }],
    cuts: [{ id: 'post', label: 'Post', length: 5000, quantity: 1, materialSpec: SPEC }],
    options: { kerf: 3, trimStart: 0, trimEnd: 0 },
  };
}

describe('unplaced explanations', () => {
  const shortage = explanation_context('1d', linear_input(2), []);
  const unlimited = explanation_context('1d', linear_input(null), []);
  const item = { sourceCutId: 'post', label: 'Post', length: 5000 };

  it.each([
    ['time limit before a shortage', { ...item, reason: 'time_limit' }, shortage, 'time_limit', 'Search time limit'],
    ['stopped search', { ...item, reason: 'cancelled', message: 'Stopped.' }, shortage, 'cancelled', 'Search stopped'],
    ['limited stock', { ...item, reason: 'insufficient_compatible_capacity' }, shortage, 'stock_shortage', 'Insufficient usable stock'],
    ['unlimited stock', { ...item, reason: 'insufficient_compatible_capacity' }, unlimited, 'placement_constraint', 'Placement constraint'],
    ['too large', { ...item, reason: 'too_large' }, shortage, 'too_large', 'Part does not fit'],
    ['before the input loads', { ...item, reason: 'no_compatible_stock' }, null, 'no_compatible_stock', 'Stock mismatch'],
    ['an unknown reason', { ...item, reason: '' }, null, 'unplaced', 'Part not placed'],
  ])('%s', (_name, entry, context, code, title) => {
    const explanation = explain_unplaced(entry, context, '1d');
    expect([explanation.code, explanation.title]).toEqual([code, title]);
  });

  it('names the fields and stock rows to review, each with the message', () => {
    const limited = explain_unplaced({ ...item, reason: 'stock_exhausted' }, shortage, '1d');
    expect(limited.message).toBe(
      'Matching bars are limited to 2. This piece was not placed in the returned layout; remaining space may be too small after kerf, trims and offcuts. Add matching stock, review sizes or try a longer search.',
    );
    expect(limited.fields.map((f) => [f.rowId, f.field])).toEqual([
      ['post', 'quantity'],
      ['bar', 'quantity'],
    ]);
    expect(limited.fields.every((f) => f.message === limited.message)).toBe(true);
    expect(limited.stockIds).toEqual(['bar']);
    expect(explain_unplaced({ ...item, reason: 'x' }, unlimited, '1d').fields.map((f) => f.field)).toEqual(['quantity', 'length']);
    const stopped = explain_unplaced({ ...item, reason: 'cancelled', message: 'Stopped.' }, shortage, '1d');
    expect([stopped.message, stopped.fields, stopped.stockIds]).toEqual([
      'Stopped. Run again with more search time to check whether it can be placed.',
      [],
      [],
    ]);
  });
});

describe('run figures', () => {
  it('reads the plan in the settings it was made with and tells when it is stale', () => {
    const made = run({ metadata: { draftSettings: { unit: 'cm' } } });
    expect(run_settings_task(task, made).settings).toEqual({ unit: 'cm' });
    expect(run_settings_task(task, run()).settings).toBe(task.settings);
    expect(is_stale(run(), task, 'All changes saved')).toBe(false);
    expect(is_stale(run({ revision: 2 }), task, 'All changes saved')).toBe(true);
    expect(is_stale(run(), task, 'Unsaved changes')).toBe(true);
    expect(summary_figures(run({ summary: { stockPiecesUsed: 4, totalCuts: 9, wastePercent: 12.5 } }), '1d')).toEqual({
      used: 4,
      placed: 9,
      utilisation: 87.5,
      unplaced: 0,
    });
  });

  it.each([
    [{ materialGroup: 'steel::s355::10' }, 'steel / s355 / 10 inch thick'],
    [{ materialGroup: 'steel::unspecified::unspecified' }, 'steel / Unspecified grade / Unspecified thickness'],
    [{ materialGroup: 'a::b::c::2.5' }, 'a::b / c / 2.5 inch thick'],
    [{ materialGroup: 'odd' }, 'odd'],
    [{ materialGroup: '' }, 'Unspecified material'],
    [{ materialSpec: SPEC, materialGroup: 'x::y::1' }, 'Steel / S235 / 40x40'],
  ])('names the material of sheet usage row %j', (row, text) => {
    expect(usage_material_text(row, '2d', { settings: { unit: 'inch' } })).toBe(text);
  });

  it('names a bar row without a material spec by the run settings', () => {
    expect(usage_material_text({}, '1d', task)).toBe('Steel / Unspecified grade / 40x40');
  });
});
