import { describe, expect, test } from 'vitest';
import { answer_drawing_import } from '../../src/lib/drawing/dispatch';
import { nc, RECTANGLE_AK } from './dstv';
import { fixture } from './fixtures';

describe('drawing answers of the import worker', () => {
  const ask = (name: string, text: string, kind: string, section = 'parts') =>
    answer_drawing_import({ name, text, size: text.length, kind, unit: 'mm', section });

  test('linear tasks get a linear report; a DSTV member failure is an error answer', () => {
    const answer = ask('bar.dxf', fixture('member-bar.dxf'), '1d');
    expect('linearReport' in answer && answer.linearReport.items[0]?.lengthMm).toBe('6000');
    expect(ask('beam.dstv', 'EN\n', '1d')).toEqual({
      error: 'Error: beam.dstv must contain one DSTV member with an ST header. Generic G-code is not supported.',
    });
  });

  test('sheet tasks get the report for the role of the section, and NC files their faces', () => {
    const plate = ask('plate.nc', nc({}, RECTANGLE_AK), '2d', 'stock');
    expect('report' in plate && [plate.report.defaultRole, plate.report.items[0]?.role]).toEqual(['stock', 'stock']);
    expect('nc1Preview' in plate && plate.nc1Preview?.faces.length).toBe(1);
    const drawing = ask('bar.dxf', fixture('member-bar.dxf'), '2d', 'both');
    expect(drawing).toMatchObject({ rows: [], warnings: [], report: { defaultRole: 'part' } });
    expect('nc1Preview' in drawing).toBe(false);
  });
});
