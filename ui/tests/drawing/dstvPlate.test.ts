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

describe('numbers a plate cannot use', () => {
  const huge = '9'.repeat(400);
  const far = '20000000000000';
  // The AK block opens at line 26 (ST and 24 header fields before it); the hole is line 33.
  const ak = (x: string) => ['AK', '  v 0 0', '  v 300 0', `  v ${x} 200`, '  v 0 200', '  v 0 0'];
  const bo = (line: string) => ['BO', line];
  const warn = (subject: string, what: string, why: string, outcome: string) =>
    `plate.nc1: ${subject} has ${what} that is ${why}; ${outcome}.`;
  const vertex = (why: string) => warn('the AK contour at line 26', 'a vertex', why, 'the vertex was dropped');
  const hole = (why: string) => warn('the BO hole at line 33', 'a centre or diameter', why, 'it was ignored');
  const INF = 'not a finite number';
  const BIG = 'too large in millimetres';
  const noOutline = 'plate.nc1 has no usable plate outline.';
  const badQuantity = 'plate.nc1 has a header quantity that is not a whole number up to 9,007,199,254,740,991.';

  // Each plate keeps what it can read and names what it left out, so it needs review; a plate
  // left with no outline, or a quantity no count can hold, is refused.
  test.each<[string, string, string[], Array<[string, number, number, number]>]>([
    ['an AK vertex of 400 digits', nc({}, ak(huge)), [vertex(INF)], [['needs_review', 3, 0, 300]]],
    ['an AK vertex at 2e13 mm', nc({}, ak(far)), [vertex(BIG)], [['needs_review', 3, 0, 300]]],
    ['a BO diameter of 400 digits', nc({}, [...ak('300'), ...bo(`v 100 100 ${huge}`)]), [hole(INF)], [['needs_review', 4, 0, 300]]],
    ['a BO centre of 400 digits', nc({}, [...ak('300'), ...bo(`v ${huge} 100 22`)]), [hole(INF)], [['needs_review', 4, 0, 300]]],
    ['a BO centre at 2e13 mm', nc({}, [...ak('300'), ...bo(`v 100 ${far} 22`)]), [hole(BIG)], [['needs_review', 4, 0, 300]]],
    ['a usable BO hole beside them', nc({}, [...ak('300'), ...bo('v 100 100 22')]), [], [['ready', 4, 1, 300]]],
    ['a thickness of 400 digits', nc({ 7: `PL${huge}` }, ak('300')), [warn('the header', 'a thickness', INF, 'it was left empty')], [['needs_review', 4, 0, 300]]],
    ['an AK contour of 2e13 mm only', nc({}, ['AK', `v ${far} 0`, `v ${far} 1`, `v ${far}1 1`]), [warn('the AK contour at line 26', 'a vertex', BIG, 'the vertex was dropped'), noOutline], []],
    ['a header plate length of 400 digits without AK', nc({ 9: huge }), [warn('the header', 'a plate length or height', INF, 'it was ignored'), noOutline], []],
    ['a header plate height at 2e13 mm without AK', nc({ 10: far }), [warn('the header', 'a plate length or height', BIG, 'it was ignored'), noOutline], []],
    ['a header quantity of 400 digits', nc({ 6: huge }, ak('300')), [badQuantity], []],
    ['a header quantity of 20 digits', nc({ 6: '12345678901234567890' }, ak('300')), [badQuantity], []],
    ['a header quantity of 2^53', nc({ 6: '9007199254740992' }, ak('300')), [badQuantity], []],
    // Beyond the first five of a kind, one warning counts the rest.
    [
      'seven BO holes at 2e13 mm',
      nc({}, [...ak('300'), 'BO', ...Array(7).fill(`v 150 100 ${far}`)]),
      [33, 34, 35, 36, 37].map((line) => warn(`the BO hole at line ${line}`, 'a centre or diameter', BIG, 'it was ignored')).concat(
        'plate.nc1: 2 more BO holes have a centre or diameter that cannot be used; they were ignored.',
      ),
      [['needs_review', 4, 0, 300]],
    ],
    [
      'seven IK contours with a vertex at 2e13 mm',
      nc({}, [...ak('300'), ...Array(7).fill(['IK', 'v 10 10', `v ${far} 10`, 'v 20 20']).flat()]),
      [32, 36, 40, 44, 48].map((line) => warn(`the IK contour at line ${line}`, 'a vertex', BIG, 'the vertex was dropped')).concat(
        'plate.nc1: 2 more AK or IK contours have a vertex that cannot be used; those vertices were dropped.',
      ),
      [['needs_review', 4, 0, 300]],
    ],
  ])('%s', (_label, text, messages, items) => {
    const report = import_drawing({ name: 'plate.nc1', text, size: text.length }, 'mm', 'part');
    expect(report.issues.map((i) => i.message)).toEqual(messages);
    expect(report.issues.map((i) => i.code)).toEqual(
      messages.map((m) => (m.includes('has no usable') || m.includes('quantity') ? 'parse_failed' : 'import_warning')),
    );
    expect(report.items.map((i) => [i.status, i.sourceGeometryMm.outer.length, i.sourceGeometryMm.holes.length, i.widthMm])).toEqual(items);
  });

  test.each([
    ['the largest whole count', '9007199254740991', 9007199254740991],
    ['a fraction, truncated', '2.5', 2],
    ['zero, raised to one', '0', 1],
  ])('a header quantity of %s is kept', (_label, quantity, expected) => {
    const outcome = plate(nc({ 6: quantity }, RECTANGLE_AK));
    expect(outcome.ok && outcome.value.parts.map((p) => p.quantity)).toEqual([expected]);
  });
});

describe('circles and corner radii far larger than a plate', () => {
  const square = (side: string) => ['AK', 'v 0 0', `v ${side} 0`, `v ${side} ${side}`, `v 0 ${side}`, 'v 0 0'];
  // A 13 KB file of huge holes once made millions of points; the chord tolerance still rules up
  // to a diameter of 10.6 m.
  test.each([
    ['a BO hole of 10 m keeps its 497 points', nc({}, [...square('20000'), 'BO', 'v 10000 10000 10000']), 4 + 497],
    ['a BO hole of 1e12 mm has 512 points', nc({}, [...square('20000'), 'BO', 'v 10000 10000 1000000000000']), 4 + 512],
    [
      'a corner radius of 1e11 mm has a quarter of them',
      nc({}, ['AK', 'v 0 0', 'v 1000000000000 0 100000000000', 'v 1000000000000 1000000000000', 'v 0 1000000000000', 'v 0 0']),
      3 + 129,
    ],
  ])('%s', (_label, text, vertices) => {
    const report = import_drawing({ name: 'plate.nc1', text, size: text.length }, 'mm', 'part');
    expect(report.statistics.vertexCount).toBe(vertices);
  });
});
