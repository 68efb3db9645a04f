import { describe, expect, test } from 'vitest';
import { drawing_readers } from '../../src/lib/drawing/dispatch';
import { error_answer, import_file } from '../../src/lib/import/dispatch';
import { nc, RECTANGLE_AK } from './dstv';
import { fixture } from './fixtures';

describe('drawing answers of the import worker', () => {
  // What the worker posts back: the dispatch's answer, or its thrown failure as an error answer.
  const ask = (name: string, text: string, kind: '1d' | '2d', section: 'parts' | 'stock' | 'both' = 'parts') => {
    try {
      return import_file({ name, bytes: new TextEncoder().encode(text), kind, unit: 'mm', section }, drawing_readers);
    } catch (error) {
      return error_answer(error);
    }
  };

  test('linear tasks get a linear report; a DSTV member failure is an error answer', () => {
    const answer = ask('bar.dxf', fixture('member-bar.dxf'), '1d');
    expect('linearReport' in answer && (answer.linearReport as { items: { lengthMm: string }[] }).items[0]?.lengthMm).toBe('6000');
    expect(ask('beam.dstv', 'EN\n', '1d')).toEqual({
      error: 'Error: beam.dstv must contain one DSTV member with an ST header. Generic G-code is not supported.',
    });
  });

  test('sheet tasks get the report for the role of the section, and NC files their faces', () => {
    const plate = ask('plate.nc', nc({}, RECTANGLE_AK), '2d', 'stock');
    expect(plate).toMatchObject({ report: { defaultRole: 'stock', items: [{ role: 'stock' }] } });
    expect('nc1Preview' in plate && (plate.nc1Preview as { faces: unknown[] }).faces.length).toBe(1);
    const drawing = ask('bar.dxf', fixture('member-bar.dxf'), '2d', 'both');
    expect(drawing).toMatchObject({ rows: [], warnings: [], report: { defaultRole: 'part' } });
    expect('nc1Preview' in drawing).toBe(false);
  });
});
