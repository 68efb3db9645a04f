import { describe, expect, test } from 'vitest';
import { import_member_drawing } from '../../src/lib/drawing/memberDrawing';
import { is_annotation_layer } from '../../src/lib/drawing/memberCandidates';
import type { LinearDrawingReport } from '../../src/lib/drawing/types';
import { nc, RECTANGLE_AK } from './dstv';
import { fixture } from './fixtures';

function members(name: string, unit = 'mm'): LinearDrawingReport {
  const result = import_member_drawing(name, fixture(name), unit);
  if (!result.ok) throw new Error(result.error);
  return result.value;
}

const pick = (report: LinearDrawingReport) =>
  report.items.map((i) => ({ basis: i.basis, lengthMm: i.lengthMm, included: i.included, unsupported: i.unsupported }));

describe('DXF member candidates', () => {
  test('a 6000 × 100 outline proposes one member of its longer span', () => {
    const report = members('member-bar.dxf');
    expect(pick(report)).toEqual([{ basis: 'longest', lengthMm: '6000', included: true, unsupported: false }]);
    expect(report).toMatchObject({ sourceFormat: 'dxf', interpretedUnit: 'mm', unitStatus: 'declared', fallbackUnit: 'mm', requiresManualLength: false });
    expect(report.items[0]?.notes).toHaveLength(1);
    expect(report.preview?.paths).toHaveLength(1);
  });

  test('outlines only on layer BOLTS add the straight lines and exclude the outline', () => {
    const report = members('member-bolts.dxf');
    expect(pick(report)).toEqual([
      { basis: 'longest', lengthMm: '20', included: false, unsupported: false },
      { basis: 'line', lengthMm: '3000', included: true, unsupported: false },
      { basis: 'line', lengthMm: '1000', included: true, unsupported: false },
    ]);
    expect(report.items[0]?.notes[0]).toMatch(/^Excluded by default: this layer suggests drawing annotations/);
    expect(report.items.slice(1).map((i) => i.name)).toEqual(['member-bolts 1', 'member-bolts 2']);
    expect(report.issues.map((i) => i.code)).toEqual(['ignored_entities', 'excluded_candidates']);
    expect(report.issues[0]?.message).toBe('Unsupported drawing entities were excluded: LWPOLYLINE.');
  });

  test('an X/X text means unfilled dimensions: manual lengths and every item excluded', () => {
    const report = members('member-unfilled.dxf');
    expect(report.requiresManualLength).toBe(true);
    expect(report.items.every((i) => !i.included)).toBe(true);
    expect(report.issues.map((i) => i.code)).toEqual(['unfilled_dimensions', 'excluded_candidates']);
  });

  test('a paper-space frame and title block are neither an outline nor member lines', () => {
    const report = members('member-paper-space.dxf');
    expect(pick(report)).toEqual([
      { basis: 'line', lengthMm: '2500', included: true, unsupported: false },
      { basis: 'line', lengthMm: '1800', included: true, unsupported: false },
    ]);
    expect(report.issues).toEqual([]);
  });

  test('lines of 2500 and 1800 in an inch drawing are 63500 and 45720 mm', () => {
    const report = members('member-inch-lines.dxf');
    expect(report.items.map((i) => [i.lengthMm, i.lineLengthMm])).toEqual([
      ['63500', 63500],
      ['45720', 45720],
    ]);
    expect(report.issues).toEqual([]);
  });

  test('a bent open polyline is an unsupported line candidate', () => {
    const report = members('member-bent.dxf');
    expect(report.items).toHaveLength(1);
    expect(report.items[0]).toMatchObject({ basis: 'line', unsupported: true, widthMm: 100, heightMm: 50 });
    expect(report.items[0]?.notes).toEqual([
      'This path is curved, bent, invalid, or not planar. Exclude it and supply its cut length in a parts list.',
    ]);
    expect(report.issues.map((i) => i.code)).toEqual(['unit_confirmation_required']);
  });

  test.each([
    ['BOLTS', true],
    ['M20_bolt', true],
    ['BOLTED', false],
    ['HOLES-M16', true],
    ['sect_steel', true],
    ['Section steel', true],
    ['CROSSSECTION_STEEL', false],
    ['textile', false],
    ['CUT', false],
  ])('annotation layer %s: %s', (layer, expected) => {
    expect(is_annotation_layer(layer)).toBe(expected);
  });

  test('an outline that lost a vertex that is not a finite number says so in the report', () => {
    const text = ['0', 'SECTION', '2', 'HEADER', '9', '$INSUNITS', '70', '4', '0', 'ENDSEC', '0', 'SECTION', '2', 'ENTITIES',
      '0', 'LWPOLYLINE', '8', '0', '70', '1', '10', '0', '20', '0', '10', '6000', '20', '0', '10', '6000', '20', '1e309', '10', '0', '20', '100',
      '0', 'ENDSEC', '0', 'EOF', ''].join('\n');
    const result = import_member_drawing('bar.dxf', text, 'mm');
    if (!result.ok) throw new Error(result.error);
    expect(pick(result.value)).toEqual([{ basis: 'longest', lengthMm: '6000', included: true, unsupported: false }]);
    expect(result.value.issues).toEqual([{
      code: 'import_warning',
      message: 'bar.dxf: LWPOLYLINE on layer 0 has a vertex that is not a finite number; the vertex was dropped.',
      severity: 'warning',
    }]);
  });
});

describe('DSTV members', () => {
  const member = (text: string) => import_member_drawing('beam.nc1', text, 'inch');

  test('the header gives one member with its length, quantity, grade and profile', () => {
    const result = member(nc({ 7: 'IPE200', 8: 'I', 9: '6000', 6: '4' }, RECTANGLE_AK, { comment: true }));
    expect(result.ok).toBe(true);
    if (!result.ok) return;
    expect(result.value).toMatchObject({ sourceFormat: 'dstv', interpretedUnit: 'mm', unitStatus: 'declared', detectedUnit: 'mm', issues: [] });
    expect(result.value.items[0]).toMatchObject({
      name: 'PM-7', lengthMm: '6000', quantity: '4', basis: 'header', grade: 'S355', profile: 'IPE200', headerLengthsMm: [6000], included: true,
    });
    expect(result.value.nc1Preview?.faces.map((f) => f.code)).toEqual(['v']);
  });

  test('two header lengths select the longer with a note', () => {
    const result = member(nc({ 9: '6000 5990' }));
    expect(result.ok && result.value.items[0]?.lengthMm).toBe('6000');
    expect(result.ok && result.value.items[0]?.notes[1]).toBe(
      'Two header lengths were found (6000 / 5990 mm); the longer value is selected. Review the required blank length.',
    );
  });

  test.each([
    ['two ST lines', `${nc({})}${nc({})}`, 'beam.nc1 must contain one DSTV member with an ST header. Generic G-code is not supported.'],
    ['no EN', 'ST\nA\nB\n', 'beam.nc1 is incomplete: the DSTV EN marker is missing.'],
    ['an unknown profile code', nc({ 8: 'Z' }), 'beam.nc1 does not have a supported standard DSTV member header.'],
    ['quantity 0', nc({ 6: '0' }), 'beam.nc1 has an invalid member quantity.'],
    ['quantity 1.5', nc({ 6: '1.5' }), 'beam.nc1 has an invalid member quantity.'],
    ['no profile', nc({ 7: '' }), 'beam.nc1 has no profile in its DSTV header.'],
    ['a length with letters', nc({ 9: '6000mm' }), 'The DSTV length field is invalid. Use a standard DSTV header.'],
    ['an empty length', nc({ 9: '' }), 'The DSTV length field is invalid. Use a standard DSTV header.'],
    ['a zero length', nc({ 9: '0' }), 'The DSTV length must be positive and finite.'],
    ['three lengths', nc({ 9: '6000, 5990 5980' }), 'beam.nc1 has an ambiguous DSTV length field.'],
  ])('%s fails', (_label, text, message) => {
    expect(member(text)).toEqual({ ok: false, error: message });
  });

  test('profile code B is accepted as a member', () => {
    expect(member(nc({ 8: 'b' })).ok).toBe(true);
  });
});
