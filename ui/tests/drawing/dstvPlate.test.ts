import { describe, expect, test } from 'vitest';
import { parse_dstv_plate } from '../../src/lib/drawing/dstvPlate';
import { import_drawing } from '../../src/lib/drawing/importDrawing';
import { nc, RECTANGLE_AK } from './dstv';

function plate(text: string) {
  return parse_dstv_plate('plate.nc1', text);
}

describe('DSTV plates', () => {
  test('outline, hole, header fields and PL thickness; a comment after ST shifts nothing', () => {
    for (const comment of [false, true]) {
      const outcome = plate(nc({}, [...RECTANGLE_AK, 'BO', '  v   100.00s   100.00    22.00'], { comment }));
      expect(outcome.ok).toBe(true);
      if (!outcome.ok) return;
      const [part] = outcome.value.parts;
      expect(outcome.value.parts).toHaveLength(1);
      expect([part?.name, part?.quantity, part?.materialCode, part?.grade, part?.thicknessMm, part?.format]).toEqual([
        'PM-7', 2, 'Steel', 'S355', 12, 'nc1',
      ]);
      expect([part?.widthMm, part?.heightMm]).toEqual([300, 200]);
      expect(part?.geometry.holes).toHaveLength(1);
      expect(outcome.value.warnings).toEqual([]);
    }
  });

  test.each([
    ['B20 profile text', { 7: 'B20' }, 20],
    ['no thickness in the profile', { 7: 'FLAT' }, null],
  ])('thickness from %s', (_label, header, thickness) => {
    const outcome = plate(nc(header, RECTANGLE_AK));
    expect(outcome.ok && outcome.value.parts[0]?.thicknessMm).toBe(thickness);
  });

  test('without AK the header rectangle is used with a warning', () => {
    const outcome = plate(nc({ 9: '500', 10: '250', 4: '' }));
    expect(outcome.ok).toBe(true);
    if (!outcome.ok) return;
    expect(outcome.value.warnings).toEqual(['plate.nc1 has no AK block; its plate header rectangle was used.']);
    expect([outcome.value.parts[0]?.name, outcome.value.parts[0]?.widthMm]).toEqual(['plate', 500]);
  });

  test('a rounded corner becomes a tangent arc, also at the first point of the contour', () => {
    const ak = ['AK', '  v 0 0 20', '  v 300 0', '  v 300 200', '  v 0 200', '  v 0 0 20'];
    const outcome = plate(nc({}, ak));
    expect(outcome.ok).toBe(true);
    if (!outcome.ok) return;
    const outer = outcome.value.parts[0]!.geometry.outer;
    expect([outcome.value.parts[0]?.widthMm, outcome.value.parts[0]?.heightMm]).toEqual([300, 200]);
    // The corner at (0, 0) is cut: no point lies closer to it than the arc does (20·(√2 − 1) ≈ 8.28).
    const closest = Math.min(...outer.map((p) => Math.hypot(p.x, p.y)));
    expect(closest).toBeGreaterThan(8.2);
    expect(closest).toBeLessThan(8.4);
  });

  test.each([
    ['no ST line', 'AK\nv 0 0\n', 'plate.nc1 is not a DSTV NC file.'],
    ['profile code I', nc({ 8: 'I' }, RECTANGLE_AK), 'plate.nc1 is a DSTV I profile. Only plate profile B can be used for 2D nesting.'],
    ['empty profile code', nc({ 8: '' }, RECTANGLE_AK), 'plate.nc1 is a DSTV unknown profile. Only plate profile B can be used for 2D nesting.'],
    ['no outline at all', nc({ 9: '0', 10: '0' }), 'plate.nc1 has no usable plate outline.'],
    [
      'a radius larger than its edges',
      nc({}, ['AK', 'v 0 0', 'v 100 0 150', 'v 100 100', 'v 0 100', 'v 0 0']),
      'plate.nc1 contains a DSTV contour radius that is too large for its adjacent edges.',
    ],
    [
      'a radius on a straight run',
      nc({}, ['AK', 'v 0 0', 'v 50 0 5', 'v 100 0', 'v 100 100', 'v 0 100', 'v 0 0']),
      'plate.nc1 contains a DSTV contour radius on a straight or folded-back edge.',
    ],
    [
      'a radius at a repeated point',
      nc({}, ['AK', 'v 0 0', 'v 100 0 5', 'v 100 0', 'v 100 100', 'v 0 100', 'v 0 0']),
      'plate.nc1 contains an ambiguous DSTV contour radius at a zero-length edge.',
    ],
  ])('%s fails', (_label, text, message) => {
    expect(plate(text)).toEqual({ ok: false, error: message });
  });

  test('the report of an NC1 plate declares millimetres and carries the plate data', () => {
    const text = nc({}, RECTANGLE_AK);
    const report = import_drawing({ name: 'plate.nc1', text, size: text.length }, 'inch', 'stock');
    expect([report.sourceFormat, report.detectedUnit, report.interpretedUnit, report.unitStatus]).toEqual([
      'nc1', 'mm', 'mm', 'declared',
    ]);
    expect(report.statistics.entityCount).toBe(1);
    expect(report.items[0]).toMatchObject({ status: 'ready', reviewAccepted: true, thicknessMm: 12, role: 'stock' });
  });
});
